#pragma once

#include <QLabel>
#include <QMap>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextDocument>
#include <QWindow>

#include <algorithm>
#include <memory>

// What a view really puts on screen as text: a paint device whose engine keeps the text of every
// run of glyphs it is asked to draw, grouped into lines by baseline. Markup that a view took for
// rich text shows up here as its rendering ("bold", not "<b>bold</b>"), and a line break inside a
// name as two lines.
class PaintedText : public QPaintDevice {
public:
    explicit PaintedText(QSize size = QSize(4000, 400))
        : m_size(size)
        , m_engine(std::make_unique<Engine>(this)) {}

    QPaintEngine* paintEngine() const override { return m_engine.get(); }

    // The lines drawn, top to bottom; the runs of a line joined left to right.
    QStringList lines() const {
        QStringList result;
        for (auto line = m_runs.cbegin(); line != m_runs.cend(); ++line) {
            QList<QPair<qreal, QString>> runs = line.value();
            std::stable_sort(runs.begin(), runs.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            QString text;
            for (const auto& run : runs)
                text += run.second;
            result << text;
        }
        return result;
    }
    void clear() { m_runs.clear(); }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(PaintedText* owner)
            : QPaintEngine(QPaintEngine::AllFeatures)
            , m_owner(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        void drawTextItem(const QPointF& position, const QTextItem& item) override {
            const QPointF at = painter()->transform().map(position);
            m_owner->m_runs[qRound(at.y())].append({at.x(), item.text()});
        }
        Type type() const override { return QPaintEngine::User; }

    private:
        PaintedText* m_owner;
    };

    QSize m_size;
    std::unique_ptr<Engine> m_engine;
    // Baseline → (left edge, text) of each run drawn on it.
    QMap<int, QList<QPair<qreal, QString>>> m_runs;
};

// What a label shows: its text as written when taken as plain text, else the text of the
// rendered markup.
inline QString shownText(const QString& text, Qt::TextFormat format) {
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

inline QString shownText(const QLabel* label) {
    return shownText(label->text(), label->textFormat());
}

// The title a window shows: Qt's own processing of the "[*]" placeholder applied.
inline QString shownTitle(const QWidget* window) {
    return window->windowHandle() ? window->windowHandle()->title() : QString();
}

// What a menu item shows: the text before a tab (after it comes the shortcut column), with
// Qt's mnemonic marks taken out ("&&" draws as "&", "&x" as an underlined x).
inline QString shownMenuText(QString text) {
    text = text.section(QLatin1Char('\t'), 0, 0);
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}
