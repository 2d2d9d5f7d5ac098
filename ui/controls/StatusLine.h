#pragma once
// The main window's status line: only its text is drawn, in the program's
// light text colour, so the window's background bitmap shows all around the
// glyphs. Left-aligned at the top; a text wider than the line ends in "...".
#include <QString>
#include <QWidget>

class CStatusLine : public QWidget {
    Q_OBJECT
public:
    explicit CStatusLine(QWidget* parent = nullptr);

    void SetText(const QString& text);
    const QString& Text() const { return m_text; }
    // What the line shows at its present width.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
