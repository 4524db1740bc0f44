#pragma once

#include <QPushButton>

class QLabel;

// A push button whose label is its title followed by its keyboard shortcut, the shortcut in a
// fainter colour, so the key stays discoverable without a menu.
class ShortcutButton : public QPushButton {
    Q_OBJECT

public:
    ShortcutButton(const QString& title, const QKeySequence& shortcut, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    QLabel* m_hint;
};
