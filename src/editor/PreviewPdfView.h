#pragma once

#include <QPdfView>

// PDF pages stacked one below the other at the width of the pane. QPdfView's own fit-to-width
// mode leaves pages blank in Qt 5.15, so the zoom is set from the width here instead.
class PreviewPdfView : public QPdfView {
    Q_OBJECT

public:
    // Shows `document`, which must outlive the view.
    explicit PreviewPdfView(QPdfDocument* document, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitWidth();
};
