/*
 * Feeds test resources into the global g_Resources as overrides, and pumps the Qt event loop until
 * a condition holds or time runs out.
 */
#include "UiTestSupport.h"

#include <fstream>
#include <iterator>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

void UseSourceResource(ResourceKind kind, int number, const std::string& path) {
    // A file that cannot be opened gives no bytes, so the item becomes empty without any error
    // here.
    std::ifstream file(std::string(LH_SOURCE_DIR) + "/resources/items/" + path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    g_Resources.OverrideForTesting(kind, number, std::move(bytes));
}

void UseResourceBytes(ResourceKind kind, int number, const std::string& bytes) {
    g_Resources.OverrideForTesting(kind, number,
                                   std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // Asked once more, so a condition met during the last pass still counts.
    return done();
}
