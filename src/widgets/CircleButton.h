#pragma once

#include <QAbstractButton>

// The path bar's round buttons: a symbol on a filled 28 by 28 circle that turns to the accent
// colour while the pointer is over it. The help text is both tooltip and accessible name.
class CircleButton : public QAbstractButton {
    Q_OBJECT

public:
    CircleButton(const QString& systemImage, const QString& help, QWidget* parent = nullptr);

    const QString& systemImage() const { return m_systemImage; }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);

    QString m_systemImage;
    bool m_hovering = false;
};
