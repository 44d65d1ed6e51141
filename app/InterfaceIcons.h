// The pictures of the main window's buttons and toolbar items, drawn at run
// time in the interface's light tone, and the hint arrow shown before the
// first video is opened.
#pragma once

#include <QIcon>
#include <QPixmap>

enum class InterfaceIcon {
    Open,
    Crop,
    Text,
    Watermark,
    Play,
    Pause,
    Stop,
    StepBack,
    StepForward,
    MarkStart,
    MarkEnd,
    PlaySelection,
    Done,
    Remove,
};

QIcon MakeInterfaceIcon(InterfaceIcon icon, int size = 20);
// An arrow pointing up and to the left with a line of text under it.
QPixmap MakeHintArrow(const QString& text);
