#include "QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>

namespace {

// The icon bits share the 0x70 nibble: 0x30 (warning) is not 0x10 | 0x20.
QMessageBox::Icon IconFor(unsigned flags) {
    switch (flags & 0x70u) {
        case kMbIconError: return QMessageBox::Critical;
        case kMbIconQuestion: return QMessageBox::Question;
        case kMbIconWarning: return QMessageBox::Warning;
        case kMbIconInformation: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons ButtonsFor(unsigned flags) {
    switch (flags & 0x0Fu) {
        case kMbOkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
        case kMbYesNo: return QMessageBox::Yes | QMessageBox::No;
        default: return QMessageBox::Ok;
    }
}

int ResultFor(int button) {
    switch (button) {
        case QMessageBox::Cancel: return kIdCancel;
        case QMessageBox::Yes: return kIdYes;
        case QMessageBox::No: return kIdNo;
        default: return kIdOk;
    }
}

}  // namespace

int CQtMessageBoxSink::Show(const std::string& text, const std::string& caption,
                            unsigned flags) {
    QMessageBox box(IconFor(flags), QString::fromStdString(caption), QString::fromStdString(text),
                    ButtonsFor(flags), QApplication::activeWindow());
    // Closing a Yes/No box with Escape or the title bar answers No, as the
    // platform's own boxes do.
    if ((flags & 0x0Fu) == kMbYesNo) box.setEscapeButton(QMessageBox::No);
    return ResultFor(box.exec());
}

CQtMessageBoxBridge::CQtMessageBoxBridge(IMessageBoxSink* sink) {
    MarkUiThread();
    SetMessageBoxSink(sink ? sink : &m_qtSink);
    SetMessageBoxWakeup([] {
        // Runs on the asking thread; posting to the application object is the
        // thread-safe way into the main thread's event loop.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, [] { ProcessPendingMessageBoxes(); },
                                      Qt::QueuedConnection);
        }
    });
}

CQtMessageBoxBridge::~CQtMessageBoxBridge() {
    SetMessageBoxWakeup(nullptr);
    SetMessageBoxSink(nullptr);
    UnmarkUiThread();
}
