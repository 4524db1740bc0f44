#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// A centred symbol, title and description for a pane with nothing to show, with an optional
// action button below.
class ContentUnavailableView : public QWidget {
    Q_OBJECT

public:
    explicit ContentUnavailableView(QWidget* parent = nullptr);

    void setContent(const QString& symbol, const QString& title, const QString& description);
    // An empty title hides the button.
    void setAction(const QString& symbol, const QString& title);
    QString title() const;
    QString description() const;
    QPushButton* actionButton() const { return m_action; }

signals:
    void actionTriggered();

private:
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_description;
    QPushButton* m_action;
};
