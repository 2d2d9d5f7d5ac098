#pragma once
// Items of the resource library as Qt objects. A missing item gives an empty
// result, never an error: the caller decides what a missing item means.
#include <optional>

#include <QByteArray>
#include <QIcon>
#include <QImage>

#include "Resources.h"

QByteArray ResourceBytes(ResourceKind kind, int number);

// nullopt when the bitmap is missing; a null QImage when its bytes are not a
// readable image.
std::optional<QImage> LoadBitmapResource(int number);

// A null icon when the icon is missing or unreadable.
QIcon LoadIconResource(int number);

// The resource string as a QString ("" when missing).
QString LoadResourceString(int number);
