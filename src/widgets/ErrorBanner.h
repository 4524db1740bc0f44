#pragma once

#include <QFrame>
#include <optional>

class QLabel;

// The window's error sentence on a pale red band with a red warning symbol; hidden while there is
// no sentence.
class ErrorBanner : public QFrame {
    Q_OBJECT

public:
    explicit ErrorBanner(QWidget* parent = nullptr);

    void setMessage(const std::optional<QString>& message);
    QString message() const;

private:
    QLabel* m_text;
};
