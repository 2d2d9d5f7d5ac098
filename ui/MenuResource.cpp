/*
 * Turns a menu document into a QMenu tree and finds entries in it by command number.
 * LoadMenuResource fetches the bytes and hands them to BuildMenu, which checks the root element
 * and lets ReadEntries fill the menu, one recursion per popup. The number stored as each item's
 * action data is what the lookups compare later.
 */
#include "MenuResource.h"

#include <QXmlStreamReader>

#include "ResourceItems.h"

namespace {

// Reads the children of the element the reader stands on into `menu`.
bool ReadEntries(QXmlStreamReader& xml, QMenu& menu) {
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        const QString text = xml.attributes().value(QLatin1String("text")).toString();
        if (name == QLatin1String("popup")) {
            QMenu* submenu = menu.addMenu(text);
            // The recursion reads up to this popup's end tag, so the loop goes on with its next
            // sibling.
            if (!ReadEntries(xml, *submenu)) return false;
        } else if (name == QLatin1String("item")) {
            bool ok = false;
            const int id = xml.attributes().value(QLatin1String("id")).toInt(&ok);
            if (!ok) {
                xml.raiseError(QStringLiteral("menu item without a command id"));
                return false;
            }
            menu.addAction(text)->setData(id);
            // Moves past the item's end tag; otherwise the next read would stop there and end the
            // loop early.
            xml.skipCurrentElement();
        } else if (name == QLatin1String("separator")) {
            menu.addSeparator();
            xml.skipCurrentElement();
        } else {
            xml.raiseError(QStringLiteral("unknown menu element"));
            return false;
        }
    }
    // The loop ends both at the closing tag and on malformed XML; only the error state tells them
    // apart.
    return !xml.hasError();
}

}  // namespace

std::unique_ptr<QMenu> BuildMenu(const QByteArray& document) {
    QXmlStreamReader xml(document);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("menu")) return nullptr;
    auto menu = std::make_unique<QMenu>();
    if (!ReadEntries(xml, *menu)) return nullptr;
    return menu;
}

std::unique_ptr<QMenu> LoadMenuResource(int number) {
    QByteArray document = ResourceBytes(ResourceKind::Menu, number);
    if (document.isEmpty()) return nullptr;
    return BuildMenu(document);
}

QAction* FindMenuCommand(const QMenu& menu, int commandId) {
    for (QAction* action : menu.actions()) {
        if (action->menu()) {
            // A submenu is searched to its end before the next sibling, so document order decides
            // between duplicate numbers.
            if (QAction* found = FindMenuCommand(*action->menu(), commandId)) return found;
        } else if (MenuCommandId(*action) == commandId) {
            return action;
        }
    }
    return nullptr;
}

int MenuCommandId(const QAction& action) {
    bool ok = false;
    const int id = action.data().toInt(&ok);
    return ok ? id : -1;
}

QMenu* FirstSubmenu(const QMenu& menu) {
    for (QAction* action : menu.actions()) {
        if (action->menu()) return action->menu();
    }
    return nullptr;
}
