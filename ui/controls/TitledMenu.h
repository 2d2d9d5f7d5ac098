#pragma once
// The option panels' popup menu: the program's colours, and an optional title
// written upwards in a strip along its left side.
#include <QMenu>

class CTitledMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int kTitleStripWidth = 22;

    explicit CTitledMenu(const QString& sideTitle = QString(), QWidget* parent = nullptr);

    QString SideTitle() const { return m_sideTitle; }
    // An entry sending `commandId`, checked when `checked`.
    QAction* AddCommand(const QString& text, int commandId, bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont TitleFont() const;

    QString m_sideTitle;
};

// The command an entry of a panel menu sends, or -1.
int MenuActionCommand(const QAction* action);
