// The splash shown over the main window while it starts: the program's name
// and what it is, in turn, for about five and a half seconds.
#include "LookhavenDlg.h"
#include "ResourceItems.h"
#include "SplashScreen.h"

using namespace mainwnd;

namespace {

const QColor kSplashTransparent(255, 0, 255);
const QColor kSplashTextColour(0, 20, 10);
constexpr int kSplashFontTenths = 180;
// The texts shown in turn after the first one.
constexpr int kSplashTexts[] = {164, 162, 163, 162};

}  // namespace

void CLookhavenDlg::ShowSplash() {
    SplashStyle style;
    style.fadeInMs = m_timing.splashFadeInMs;
    style.fadeOutMs = m_timing.splashFadeOutMs;
    style.dropShadow = true;
    style.centreOnScreen = true;
    CSplashScreen splash(this, LoadResourceString(kTrayTipText), style);

    const QString fontFace = LoadResourceString(kSplashFontText);
    const auto setFont = [&] { splash.SetTextFont(fontFace, kSplashFontTenths, false, false); };
    if (std::optional<QImage> bitmap = LoadBitmapResource(kSplashBitmap)) {
        splash.SetBitmap(*bitmap, kSplashTransparent);
    }
    setFont();
    splash.SetTextRect(kSplashTextRect);
    splash.SetTextColor(kSplashTextColour);
    splash.SetTextFormat(Qt::AlignCenter | Qt::TextSingleLine);
    splash.Show();

    WaitBusy(m_timing.splashFirstMs);
    const int last = static_cast<int>(std::size(kSplashTexts)) - 1;
    for (int i = 0; i <= last; ++i) {
        setFont();
        splash.SetText(LoadResourceString(kSplashTexts[i]));
        WaitBusy(i < last ? m_timing.splashStepMs : m_timing.splashLastMs);
    }
    splash.Hide();
}
