#include "model/text.h"

#include <gtest/gtest.h>

using namespace vm;

// The avatar's letter: one whole user-perceived character, never half of one.
TEST(Text, FirstGraphemeKeepsEmojiFlagsAndAccentsWhole) {
    const std::pair<const char*, const char*> cases[] = {
        {"Ben", "B"},
        {"\U0001F600bo", "\U0001F600"},                                    // an emoji beyond the BMP
        {"\U0001F44D\U0001F3FDx", "\U0001F44D\U0001F3FD"},                 // with a skin tone
        {"\U0001F469\u200D\u2764\uFE0F\u200D\U0001F468 Sam", "\U0001F469\u200D\u2764\uFE0F\u200D\U0001F468"}, // joined
        {"\U0001F1EB\U0001F1F7 Am\u00E9lie", "\U0001F1EB\U0001F1F7"},      // a flag
        {"e\u0301mile", "e\u0301"},                                        // a decomposed accent
        {"\u00C9mile", "\u00C9"},
        {"", ""},
    };
    for (const auto& [name, first] : cases)
        EXPECT_EQ(firstGrapheme(QString::fromUtf8(name)), QString::fromUtf8(first)) << name;
}
