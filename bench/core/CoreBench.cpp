// Costs of the application core's files, each beside a reference run in the
// same process; the ratios of their CPU times are printed after the run.
//
// - An activity log item (an access-log line, as every served request writes)
//   against writing the same bytes with one unbuffered write.
// - Reading one setting from a settings file of the usual size against one
//   bare libxml2 parse of that file.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "CXmlConfig.h"
#include "LogXML.h"
#include "RatioReporter.h"

namespace {

const std::string kAccessLine =
    "127.0.0.1 - - [15/Dec/2026:02:40:11 0000] \"GET /image.jpg?user=cam&pass=5F4DCC3B5AA765D61"
    "D8327DEB882CF99&width=640 HTTP/1.0\" 200 48213\n";

std::string BenchFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "lh-bench-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()));
    }();
    return folder;
}

void BM_LogAddItem(benchmark::State& state) {
    LogXML log;
    log.SetModulePath(BenchFolder() + "/bench");
    log.Open();
    for (auto _ : state) log.AddItem(kAccessLine, "HttpClient", "CHttpClient::PostLog");
    log.Close();
}
BENCHMARK(BM_LogAddItem);

// The same item's bytes, formatted and written at once to an unbuffered file.
void BM_BareItemWrite(benchmark::State& state) {
    std::FILE* file = std::fopen((BenchFolder() + "/bare.xml").c_str(), "w+b");
    std::setvbuf(file, nullptr, _IONBF, 0);
    for (auto _ : state) {
        std::string item =
            "\n  <LogItem>\n    <Date>2026-12-15</Date>\n    <Time>02:40:11.123</Time>"
            "\n    <Filename>HttpClient</Filename>\n    <Function>CHttpClient::PostLog"
            "</Function>\n    <Entry>" +
            kAccessLine + "</Entry>\n  </LogItem>";
        std::fwrite(item.data(), 1, item.size(), file);
        // Keep the file small, as the log's 5 MB reset does.
        if (std::ftell(file) > 5 * 1024 * 1024) std::rewind(file);
    }
    std::fclose(file);
}
BENCHMARK(BM_BareItemWrite);

// A settings file with every setting the main window and panels keep.
std::string SettingsFile() {
    static const std::string path = [] {
        std::string file = BenchFolder() + "/bench.CONFIG.XML";
        CXmlConfig config;
        config.SetPath(file);
        const char* general[] = {"MAINWNDPOSX", "MAINWNDPOSY"};
        for (const char* key : general) config.SetInt("GENERAL", key, 120);
        const char* server[] = {"IP", "PORT", "VIRTDIR", "USER", "PASS", "ENABLEWAP"};
        for (const char* key : server) config.SetString("SERVER", key, "some value");
        config.SetString("VIDEO", "DEVICE", "Test pattern");
        config.SetString("VIDEO", "FPS", "15");
        config.SetInt("VIDEO\\SIZE", "WIDHT", 640);
        config.SetInt("VIDEO\\SIZE", "HEIGTH", 480);
        const char* overlay[] = {"SHOWTEXT", "TEXT", "XPOS", "YPOS", "TIMEDATA"};
        for (const char* key : overlay) config.SetString("VIDEO\\OVERLAYTEXT", key, "TRUE");
        const char* font[] = {"NAME",      "HEIGTH",    "WIDHT", "ITALIC",
                              "UNDERLINE", "STRIKEOUT", "COLOR"};
        for (const char* key : font) config.SetString("VIDEO\\OVERLAYTEXT\\FONT", key, "FALSE");
        return file;
    }();
    return path;
}

void BM_ConfigGetInt(benchmark::State& state) {
    CXmlConfig config;
    config.SetPath(SettingsFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(config.GetInt("VIDEO\\OVERLAYTEXT\\FONT", "COLOR", 0));
}
BENCHMARK(BM_ConfigGetInt);

void BM_BareXmlParse(benchmark::State& state) {
    const std::string path = SettingsFile();
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
}
BENCHMARK(BM_BareXmlParse);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_LogAddItem", "BM_BareItemWrite");
    reporter.PrintRatio("BM_ConfigGetInt", "BM_BareXmlParse");
    benchmark::Shutdown();
    std::filesystem::remove_all(BenchFolder());
    return 0;
}
