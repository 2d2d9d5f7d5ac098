#pragma once
// Menu resources. A menu item of the library is a small XML document:
//
//   <menu>
//     <popup text="Lookhaven">
//       <item id="32777" text="&amp;Options"/>
//       <separator/>
//       <item id="32771" text="E&amp;xit"/>
//     </popup>
//   </menu>
//
// The loaded menu holds one submenu per <popup>, nested as written; each item's
// command id is its action's data, so callers find and enable items by command.
#include <memory>

#include <QByteArray>
#include <QMenu>

// nullptr when the document is malformed.
std::unique_ptr<QMenu> BuildMenu(const QByteArray& document);

// nullptr when the menu is missing or malformed.
std::unique_ptr<QMenu> LoadMenuResource(int number);

// The first action whose command id is `commandId`, searching submenus too.
QAction* FindMenuCommand(const QMenu& menu, int commandId);

// The command id of an action built from a menu resource, or -1.
int MenuCommandId(const QAction& action);

// The first submenu of `menu`, or nullptr.
QMenu* FirstSubmenu(const QMenu& menu);
