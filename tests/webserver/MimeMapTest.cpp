// Content types from the settings file's MIME entries.
#include <gtest/gtest.h>

#include "CXmlConfig.h"
#include "MimeMap.h"
#include "TestSupport.h"

namespace {

struct MimeCase {
    const char* file;
    const char* type;
};

class MimeMapTest : public ::testing::Test {
protected:
    int LoadFrom(const std::string& body) {
        document.SetPath(folder.Write("WebServer.config.xml",
                                      "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
                                      "<WebServer>" + body + "</WebServer>\n"));
        return map.Load(document, "Mime");
    }
    lhtest::TempFolder folder;
    CXmlConfig document;
    CMimeMap map;
};

TEST_F(MimeMapTest, LooksUpTheUpperCasedExtensionOfTheLastNameComponent) {
    ASSERT_EQ(LoadFrom("<GENERAL><MimeRegistred>3</MimeRegistred></GENERAL><MIME>"
                       "<MIME1><KEY>JPG</KEY><VALUE>image/jpeg</VALUE></MIME1>"
                       "<MIME2><KEY>HTM</KEY><VALUE>text/html</VALUE></MIME2>"
                       "<MIME3><KEY>JPG</KEY><VALUE>image/pjpeg</VALUE></MIME3></MIME>"),
              2);
    const MimeCase cases[] = {
        {"/srv/root/photo.JPG", "image/pjpeg"},  // a later entry replaces an earlier one
        {"/srv/root/photo.jpg", "image/pjpeg"},
        {"index.htm", "text/html"},
        {"/srv/root/README", "application/octet-stream"},
        {"/srv/root/photo.", "application/octet-stream"},
        {"/srv/v1.2/README", "application/octet-stream"},  // the dot is in a folder name
        {"/srv/root/archive.tar.gz", "application/octet-stream"},
    };
    for (const MimeCase& c : cases) EXPECT_EQ(map.GetMimeType(c.file), c.type) << c.file;
}

TEST_F(MimeMapTest, KeysMatchExactlyAsWritten) {
    LoadFrom("<GENERAL><MimeRegistred>2</MimeRegistred></GENERAL><MIME>"
             "<MIME1><KEY>jpg</KEY><VALUE>image/jpeg</VALUE></MIME1>"
             "<MIME2><KEY>.PNG</KEY><VALUE>image/png</VALUE></MIME2></MIME>");
    EXPECT_EQ(map.GetMimeType("a.jpg"), "application/octet-stream");
    EXPECT_EQ(map.GetMimeType("a.png"), "application/octet-stream");
}

TEST_F(MimeMapTest, MissingSectionsAddOneEmptyEntryThatNothingMatches) {
    EXPECT_EQ(LoadFrom("<GENERAL><MimeRegistred>3</MimeRegistred></GENERAL><MIME>"
                       "<MIME1><KEY>GIF</KEY><VALUE>image/gif</VALUE></MIME1></MIME>"),
              2);
    EXPECT_EQ(map.GetMimeType("a.gif"), "image/gif");
    EXPECT_EQ(map.GetMimeType("a."), "application/octet-stream");
}

TEST_F(MimeMapTest, NoCountMeansNoEntries) {
    EXPECT_EQ(LoadFrom("<MIME><MIME1><KEY>GIF</KEY><VALUE>image/gif</VALUE></MIME1></MIME>"), 0);
    EXPECT_EQ(LoadFrom("<GENERAL><MimeRegistred>0</MimeRegistred></GENERAL>"), 0);
}

}  // namespace

namespace {

TEST(ShippedSettings, CarryTheTypesTheServerServes) {
    CXmlConfig document;
    document.SetPath(LH_SOURCE_DIR "/dist/WebServer.config.xml");
    CMimeMap map;
    EXPECT_GE(map.Load(document, "Mime"), 19);
    const MimeCase cases[] = {
        {"image.jpg", "image/jpeg"},  {"image.png", "image/png"},
        {"image.gif", "image/gif"},   {"image.wbmp", "image/vnd.wap.wbmp"},
        {"index.wml", "text/vnd.wap.wml"}, {"index.xhtml", "application/xhtml+xml"},
        {"index.html", "text/html"},  {"style.css", "text/css"},
    };
    for (const MimeCase& c : cases) EXPECT_EQ(map.GetMimeType(c.file), c.type) << c.file;
    EXPECT_EQ(document.GetInt("GENERAL", "Directories", 0), 1);
    EXPECT_EQ(document.GetString("DIR0", "Alias", ""), "/");
    EXPECT_EQ(document.GetInt("DIR0", "DirectoryListing", 1), 0);
    EXPECT_EQ(document.GetString("DIR0", "DefaultFile", ""), "index.html");
    EXPECT_EQ(document.GetInt("GENERAL", "KeepAlives", 0), 1);
    EXPECT_EQ(document.GetInt("GENERAL", "AllowAnonymous", 0), 1);
}

}  // namespace
