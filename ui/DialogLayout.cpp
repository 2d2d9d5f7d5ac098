/*
 * Turns a layout document from the resources into widgets and finds controls by number. Registered
 * class names go to their factories and the rest to Qt, so a control class must be registered
 * before a layout naming it is loaded.
 */
#include "DialogLayout.h"

#include <map>

#include <QBuffer>
#include <QUiLoader>

#include "ResourceItems.h"

namespace {

using ControlFactory = std::function<QWidget*(QWidget*)>;

std::map<QString, ControlFactory>& ControlFactories() {
    // Built on first use, so it is ready however early a class is registered.
    static std::map<QString, ControlFactory> factories;
    return factories;
}

class CLayoutLoader : public QUiLoader {
public:
    QWidget* createWidget(const QString& className, QWidget* parent,
                          const QString& name) override {
        auto found = ControlFactories().find(className);
        if (found == ControlFactories().end()) return QUiLoader::createWidget(className, parent, name);
        QWidget* widget = found->second(parent);
        // The factory receives only the parent, so the name is set here.
        widget->setObjectName(name);
        return widget;
    }
};

}  // namespace

void RegisterLayoutControl(const QString& className, ControlFactory factory) {
    ControlFactories()[className] = std::move(factory);
}

QWidget* LoadDialogLayout(int templateNumber, QWidget* parent) {
    QByteArray document = ResourceBytes(ResourceKind::Layout, templateNumber);
    if (document.isEmpty()) return nullptr;
    QBuffer buffer(&document);
    buffer.open(QIODevice::ReadOnly);
    CLayoutLoader loader;
    return loader.load(&buffer, parent);
}

QWidget* FindControl(const QWidget& root, int controlId) {
    for (QWidget* child : root.findChildren<QWidget*>()) {
        // Searches all levels below root, but not root itself.
        if (ControlId(*child) == controlId) return child;
    }
    return nullptr;
}

int ControlId(const QWidget& widget) {
    bool ok = false;
    const int id = widget.property(kControlIdProperty).toInt(&ok);
    // A missing or non-numeric property gives -1, which keeps 0 usable as an id.
    return ok ? id : -1;
}
