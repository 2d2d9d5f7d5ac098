#pragma once
// Items of the resource library as Qt objects. A missing item gives an empty
// result, never an error: the caller decides what a missing item means.
#include <optional>

#include <QByteArray>
#include <QCursor>
#include <QIcon>
#include <QImage>

#include "Resources.h"

QByteArray ResourceBytes(ResourceKind kind, int number);

// nullopt when the bitmap is missing; a null QImage when its bytes are not a
// readable image.
std::optional<QImage> LoadBitmapResource(int number);

// A null icon when the icon is missing or unreadable.
QIcon LoadIconResource(int number);

// The cursor with its hot spot at the centre of its picture; the arrow
// cursor when the cursor is missing or unreadable.
QCursor LoadCursorResource(int number);

// The resource string as a QString ("" when missing).
QString LoadResourceString(int number);
