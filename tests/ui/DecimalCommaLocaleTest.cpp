// The main window run under a locale whose decimal separator is a comma: the
// toolkit hands the user's locale to the C library, and the numbers the
// program keeps in files must not follow it.
#include <clocale>
#include <regex>

#include "MainWindowFixture.h"

namespace {

TEST_F(MainWindowTest, NumbersInFilesKeepTheirFullStop) {
    ASSERT_STREQ(std::localeconv()->decimal_point, ",")
        << "run under LC_ALL=de_DE.UTF-8 with locales-all installed";
    g_ConfigXML.SetString("VIDEO", "FPS", "7.5");
    Open();
    EXPECT_EQ(window->Controller().Capture().GetFrameRate(), 7.5);
    EXPECT_TRUE(std::regex_search(Log(), std::regex("<Timestamp>\\d{10,}\\.\\d{3}</Timestamp>")))
        << Log();
}

}  // namespace
