#pragma once
// The wizard's own pictures, drawn in code so that the program needs no files
// beside it: the left-hand picture and the 32 x 32 icons of the three choices.
#include <QImage>
#include <QSize>

QImage DefaultWizardPicture(QSize size);
QImage RepairIcon();
QImage ModifyIcon();
QImage RemoveIcon();
