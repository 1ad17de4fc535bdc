#pragma once

// The Together page: six tiles of the time together, the emojis exchanged and the days to the
// next anniversary, counting live while the page is shown.

#include "notch/page.h"
#include "pages/together/together_model.h"

namespace vm {

class PageTimeline;

class TogetherPage : public NotchPage {
    Q_OBJECT
public:
    explicit TogetherPage(PageContext context, QWidget* parent = nullptr);
    ~TogetherPage() override;

    static constexpr int columns = 3;
    static constexpr double spacing = 10;
    static constexpr double tileHeight = 115;

    const QList<TogetherTile>& tiles() const { return tiles_; }
    PageTimeline& timeline() const { return *timeline_; }

private:
    void refresh();

    PageTimeline* timeline_;
    QList<TogetherTile> tiles_;
    QList<QWidget*> views_;
};

} // namespace vm
