#pragma once

#include <QWidget>

class QLabel;

// A symbol and a caption in the secondary colour on a faintly filled capsule ("Read Only").
class CapsuleBadge : public QWidget {
    Q_OBJECT

public:
    CapsuleBadge(const QString& symbol, const QString& text, QWidget* parent = nullptr);

    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void tintSymbol();

    QString m_symbolName;
    QLabel* m_symbol;
    QLabel* m_text;
};
