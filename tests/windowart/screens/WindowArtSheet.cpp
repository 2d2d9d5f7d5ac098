// Lays the main window's artwork from the built resource library out on one
// contact sheet for looking at it: the window composed narrow (stopped) and
// wide (running), every button, tab, light and the cursor enlarged over the
// ground they sit on, the animations frame by frame, the splash with a text,
// and the two dialog layouts. Not a test: it judges nothing.
//
//   lh_window_art_sheet <Resource.so> <output .png>
#include <cstdio>

#include <QApplication>
#include <QBuffer>
#include <QMovie>
#include <QPainter>
#include <QWidget>

#include "DialogLayout.h"
#include "ResourceItems.h"
#include "Resources.h"
#include "SkinBitmap.h"

namespace {

const QColor kSheet(58, 58, 58);
const QColor kMagenta(255, 0, 255);
constexpr int kMargin = 20;
constexpr int kSheetWidth = 1400;

QPixmap Skin(int number) {
    return LoadSkinBitmap(number, kMagenta);
}

// If the bytes do not decode as PNG the pixmap stays null, and drawing it leaves a gap on the
// sheet instead of stopping the program.
QPixmap IconPixmap(ResourceKind kind, int number) {
    QPixmap pixmap;
    pixmap.loadFromData(ResourceBytes(kind, number), "PNG");
    return pixmap;
}

// Steps through the frames in order and keeps a copy of each. The movie reads from the buffer and
// the buffer from the bytes, so all three have to live until the loop ends. Data without readable
// frames gives an empty list, so callers check before using last().
QList<QImage> Frames(int number) {
    QByteArray bytes = ResourceBytes(ResourceKind::Animation, number);
    QBuffer buffer(&bytes);
    QMovie movie(&buffer, "GIF");
    QList<QImage> frames;
    for (int i = 0; i < movie.frameCount() && movie.jumpToFrame(i); ++i)
        frames.append(movie.currentImage());
    return frames;
}

// Grabs the layout without showing a window. A tile becomes the host's background brush, and a
// null tile leaves the default palette. The result is a null pixmap when the layout does not load.
QPixmap Layout(int number, const QPixmap& tile) {
    QWidget host;
    host.resize(330, 280);
    if (!tile.isNull()) {
        QPalette palette = host.palette();
        palette.setBrush(QPalette::Window, QBrush(tile));
        host.setPalette(palette);
        host.setAutoFillBackground(true);
    }
    QWidget* layout = LoadDialogLayout(number, &host);
    if (!layout) return QPixmap();
    host.resize(layout->size());
    return host.grab();
}

// The window's client area as the window will paint it, in one state.
QPixmap Window(int width, bool running) {
    // A new pixmap has undefined content, so the background goes on first. Pieces outside the
    // width are clipped: at 256 wide, the tabs from x 328 and the panel at 280 do not appear.
    QPixmap window(width, 400);
    QPainter p(&window);
    p.drawPixmap(0, 0, Skin(132));
    if (running) {
        // The gradient runs between opposite corners of the rectangle filled below: 35 + 180 = 215
        // and 79 + 146 = 225.
        QLinearGradient picture(35, 79, 215, 225);  // stands for a camera frame
        picture.setColorAt(0, QColor(170, 190, 150));
        picture.setColorAt(1, QColor(60, 90, 120));
        p.fillRect(QRect(35, 79, 180, 146), picture);
        // Puts the cursor's corner at (110, 134), which centres a 32-pixel picture on (126, 150),
        // near the middle of the camera picture at (125, 152).
        p.drawPixmap(107 - 16 + 19, 150 - 16, IconPixmap(ResourceKind::Cursor, 226));
    } else {
        const QList<QImage> stopped = Frames(128);
        if (!stopped.isEmpty()) p.drawImage(35, 79, stopped.last());
    }
    // These positions are repeated in the button and tab tables of DrawSheet; a piece moved here
    // has to be moved there too.
    p.drawPixmap(72, 229, Skin(running ? 220 : 219));
    p.drawPixmap(107, 229, Skin(running ? 215 : 214));
    p.drawPixmap(149, 229, Skin(running ? 217 : 218));
    p.drawPixmap(242, 307, Skin(width > 256 ? 182 : 185));
    // Running shows the information tab, stopped the server options' ground;
    // the video tab is hovered in both.
    p.drawPixmap(328, 55, Skin(running ? 179 : 164));
    p.drawPixmap(406, 55, Skin(168));
    p.drawPixmap(483, 55, Skin(running ? 167 : 178));
    p.drawPixmap(280, 84, running ? Layout(225, Skin(223)) : Skin(159));
    p.setPen(QColor(0xE8, 0xEE, 0xF2));
    p.drawText(QRect(5, 384, 395, 16), Qt::AlignLeft | Qt::AlignVCenter,
               running ? QStringLiteral("Server running") : QStringLiteral("Server stopped"));
    // Counts 13-pixel lights back from the right edge: at 636 wide they stand at x 618 and 603,
    // with 2 pixels between them, both at y 386.
    const int lightA = width - 5 - 13;
    p.drawPixmap(lightA, 400 - 1 - 13, IconPixmap(ResourceKind::Icon, running ? 176 : 138));
    p.drawPixmap(lightA - 15, 400 - 1 - 13, IconPixmap(ResourceKind::Icon, running ? 140 : 139));
    return window;
}

// A piece over the part of the background it sits on, enlarged.
QPixmap OnGround(const QPixmap& piece, QPoint at, int scale) {
    // The ground is cut to the size of the piece, so the piece covers it from its own corner. The
    // temporary painter ends with its statement, before the pixmap is scaled; scaling without
    // smoothing keeps the single pixels visible as blocks.
    QPixmap ground = Skin(132).copy(QRect(at, piece.size()));
    QPainter(&ground).drawPixmap(0, 0, piece);
    return ground.scaled(piece.size() * scale);
}

// Keeps a writing position on the painter, which must outlive it. Put moves right and remembers
// the tallest picture, and NextRow moves down past it. Caption does not close a row, so call
// NextRow before it, or the text lands on the pictures.
class Sheet {
public:
    explicit Sheet(QPainter& p) : m_p(p) {}

    void Caption(const QString& text) {
        m_p.setPen(Qt::white);
        m_p.drawText(QPoint(kMargin, m_y + 14), text);
        m_y += 22;
        m_x = kMargin;
    }
    void Put(const QPixmap& picture, const QString& label = QString()) {
        Put(picture.toImage(), label);
    }
    void Put(const QImage& picture, const QString& label = QString()) {
        // Wraps when the right edge would pass 1380. A picture at the start of a row is never
        // wrapped, since one too wide for the sheet would gain only an empty row.
        if (m_x > kMargin && m_x + picture.width() > kSheetWidth - kMargin) NextRow();
        m_p.drawImage(m_x, m_y, picture);
        if (!label.isEmpty()) {
            m_p.setPen(QColor(200, 200, 200));
            m_p.drawText(QPoint(m_x, m_y + picture.height() + 13), label);
        }
        m_x += picture.width() + 14;
        // A label adds 16 pixels to the row, enough for its baseline 13 below the picture.
        m_rowHeight = std::max(m_rowHeight, picture.height() + (label.isEmpty() ? 0 : 16));
    }
    // Counts finished rows only, so the last row needs NextRow before this is read.
    int Bottom() const { return m_y; }
    void NextRow() {
        m_y += m_rowHeight + 16;
        m_x = kMargin;
        m_rowHeight = 0;
    }

private:
    QPainter& m_p;
    int m_x = kMargin;
    int m_y = kMargin;
    int m_rowHeight = 0;
};

// Draws on a canvas 2400 high and cuts it to the rows used. Whatever is drawn below 2400 is lost,
// so added rows may need a higher canvas.
QImage DrawSheet() {
    QImage sheet(kSheetWidth, 2400, QImage::Format_RGB32);
    sheet.fill(kSheet);
    QPainter p(&sheet);
    Sheet s(p);

    s.Caption(
        QStringLiteral("Window: narrow and stopped, wide and running (layout 225), "
                       "wide and stopped (bitmap 159)"));
    s.Put(Window(256, false));
    s.Put(Window(636, true));
    s.NextRow();
    s.Put(Window(636, false));
    s.NextRow();

    s.Caption(QStringLiteral("Buttons over their ground, x3"));
    const struct {
        int number;
        QPoint at;
    } buttons[] = {{220, {72, 229}},  {219, {72, 229}},  {221, {72, 229}},  {214, {107, 229}},
                   {143, {107, 229}}, {215, {107, 229}}, {217, {149, 229}}, {216, {149, 229}},
                   {218, {149, 229}}, {185, {242, 307}}, {146, {242, 307}}, {182, {242, 307}},
                   {184, {242, 307}}};
    for (const auto& button : buttons)
        s.Put(OnGround(Skin(button.number), button.at, 3), QString::number(button.number));
    s.NextRow();

    s.Caption(QStringLiteral("Tabs over their ground, x2 (selected, normal, hover)"));
    // Three numbers share each x, in the caption's order: at 328, 164 is selected, 179 normal and
    // 165 hovered.
    const struct {
        int number;
        int x;
    } tabs[] = {{164, 328}, {179, 328}, {165, 328}, {169, 406}, {180, 406},
                {168, 406}, {167, 483}, {178, 483}, {172, 483}};
    for (const auto& tab : tabs)
        s.Put(OnGround(Skin(tab.number), {tab.x, 55}, 2), QString::number(tab.number));
    s.NextRow();

    s.Caption(
        QStringLiteral("Lights on the status bar x4, cursor x4 over light, dark and a picture"));
    // All four lights use one piece of ground, at the height where Window places them.
    for (int number : {176, 138, 140, 139})
        s.Put(OnGround(IconPixmap(ResourceKind::Icon, number), {600, 386}, 4),
              QString::number(number));
    const QPixmap cursor = IconPixmap(ResourceKind::Cursor, 226);
    for (QColor ground : {QColor(240, 240, 235), QColor(15, 15, 20), QColor(120, 150, 110)}) {
        QPixmap tile(32, 32);
        tile.fill(ground);
        QPainter(&tile).drawPixmap(0, 0, cursor);
        s.Put(tile.scaled(128, 128), QStringLiteral("226"));
    }
    s.NextRow();

    // Here 214 is an animation, while in the button table it is a skin bitmap; the number alone
    // does not identify a resource.
    for (int number : {128, 214}) {
        s.Caption(QStringLiteral("Animation %1, every frame at half size; the last at full size")
                      .arg(number));
        const QList<QImage> frames = Frames(number);
        for (const QImage& frame : frames)
            s.Put(frame.scaled(frame.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        if (!frames.isEmpty()) s.Put(frames.last(), QStringLiteral("%1 frames").arg(frames.size()));
        s.NextRow();
    }

    s.Caption(QStringLiteral("Splash 129 with its text; layouts 100 and 225"));
    QPixmap splash = Skin(129);
    // A painter cannot work on a null pixmap, so a splash that did not load gets no text. The
    // block also ends the painter before Put converts the splash.
    if (!splash.isNull()) {
        QPainter sp(&splash);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(18);
        sp.setFont(font);
        sp.setPen(QColor(0, 20, 10));
        sp.drawText(QRect(125, 90, 240, 35), Qt::AlignCenter | Qt::TextSingleLine,
                    QStringLiteral("Webcam server"));
    }
    s.Put(splash, QStringLiteral("129"));
    s.Put(Layout(100, QPixmap()), QStringLiteral("100"));
    s.Put(Layout(225, Skin(223)), QStringLiteral("225"));
    s.NextRow();
    p.end();
    return sheet.copy(0, 0, kSheetWidth, s.Bottom());
}

}  // namespace

// Exits with 2 for wrong arguments, 1 when the library does not load or the picture cannot be
// saved, and 0 otherwise. The application object comes before any pixmap or widget, which need it.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lh_window_art_sheet <Resource.so> <output .png>\n");
        return 2;
    }
    QApplication app(argc, argv);
    if (!g_Resources.Load(argv[1])) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    // The file name's ending chooses the picture format. Drawing and saving are both finished
    // before the library is freed.
    const bool saved = DrawSheet().save(QString::fromLocal8Bit(argv[2]));
    g_Resources.Free();
    return saved ? 0 : 1;
}
