/*
 * Builds one fixed dark QPalette: dark greys for the window, base, button and tooltip backgrounds,
 * light grey text, and a blue highlight with white text on it.
 */
#pragma once

#include <QPalette>

// A dark desktop palette, for tests and pictures of the dark appearance.
inline QPalette darkPalette() {
    // Roles that are not set below keep the default palette's colours.
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(40, 41, 44));
    palette.setColor(QPalette::WindowText, QColor(235, 235, 235));
    palette.setColor(QPalette::Base, QColor(30, 31, 34));
    palette.setColor(QPalette::AlternateBase, QColor(45, 46, 50));
    palette.setColor(QPalette::Text, QColor(235, 235, 235));
    palette.setColor(QPalette::Button, QColor(52, 53, 57));
    palette.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    palette.setColor(QPalette::Highlight, QColor(61, 174, 233));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
    palette.setColor(QPalette::ToolTipBase, QColor(52, 53, 57));
    palette.setColor(QPalette::ToolTipText, QColor(235, 235, 235));
    return palette;
}
