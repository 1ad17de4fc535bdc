#pragma once

// The first page of the open notch: the partner's photo, their latest whisper, the seconds
// together and their mood, each a card that opens the page where the user answers in kind.

#include "notch/page.h"
#include "pages/home/home_model.h"

namespace vm {

class CardButton;
class PageTimeline;

class HomePage : public NotchPage {
    Q_OBJECT
public:
    explicit HomePage(PageContext context, QWidget* parent = nullptr);
    ~HomePage() override;

    static constexpr double side = 240;  // the photo card's square
    static constexpr double spacing = 10;

    const HomeCards& cards() const { return cards_; }
    PageTimeline& timeline() const { return *timeline_; }

    // The four cards, for the open card's hint layer and for tests.
    CardButton* photoCard() const { return photo_; }
    CardButton* whisperCard() const { return whisper_; }
    CardButton* counterCard() const { return counter_; }
    CardButton* moodCard() const { return mood_; }

private:
    void refresh();
    // What each card shows, for assistive technology.
    void describe();

    PageTimeline* timeline_;
    HomeCards cards_;
    CardButton* photo_;
    CardButton* whisper_;
    CardButton* counter_;
    CardButton* mood_;
};

} // namespace vm
