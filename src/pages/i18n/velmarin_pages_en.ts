<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>HomePage</name>
    <message>
        <source>away</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>away till %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No photo from %1 yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>from %1 · %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>from %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send %1 a photo back ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 · %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No whispers from %1 yet ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read your whispers and whisper back ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>seconds of us, and counting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every second counts ♡ Click for more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Their mood</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share your mood too ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1&apos;s photo, %2</source>
        <extracomment>The Home page&apos;s photo card as a screen reader reads it: whose photo, its caption.</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MoodPage</name>
    <message>
        <source>Your mood</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows next to your photo on %1&apos;s notch ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1&apos;s mood</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not set yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>The partner&apos;s mood on the Mood page as a screen reader reads it (&quot;ben&apos;s mood: 🥺 missing you&quot;).</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TogetherPage</name>
    <message>
        <source>Days to your anniversary</source>
        <comment>no date yet</comment>
        <translation>Days to your anniversary</translation>
    </message>
    <message>
        <source>Happy anniversary!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Days together</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Weekends</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Emojis between you</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>you %1 · %2 %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Days to your anniversary</source>
        <translation>
            <numerusform>Day to your anniversary</numerusform>
            <numerusform>Days to your anniversary</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WhisperThread</name>
    <message>
        <source>Whispers</source>
        <extracomment>The thread of whispers, as a screen reader names the list.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2, %3</source>
        <extracomment>A whisper in the thread as a screen reader reads it: who wrote it, the whisper, how long ago.</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vm::EmojiPage</name>
    <message>
        <source>just now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delivered %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sent %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tap one to send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>you sent %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>you sent %1 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>· %1 saw it ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>· on its way</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 sent you %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 sent you %2 %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>· send it back ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send an emoji</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tap one and it pops up on %1&apos;s screen ♡</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vm::PhotoPage</name>
    <message>
        <source>Couldn&apos;t send that photo. Try another ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Photo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose Photo…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a photo for your love</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last sent to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send %1 a photo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows on their Home until you send a new one ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It shows up on their Home the next time they open their notch ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send New Photo…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pictures</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vm::WhispersPage</name>
    <message numerus="yes">
        <source>%1 of %n word(s)</source>
        <translation>
            <numerusform>%1 of %n word</numerusform>
            <numerusform>%1 of %n words</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Up to %n word(s)</source>
        <translation>
            <numerusform>Up to %n word</numerusform>
            <numerusform>Up to %n words</numerusform>
        </translation>
    </message>
    <message>
        <source>Scrolls 3 times on %1&apos;s notch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scrolls on %1&apos;s notch until they open it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>just between us ❤️</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No whispers from %1 yet ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Say something sweet…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scroll mode</source>
        <extracomment>The button that switches how a whisper scrolls, as a screen reader names it.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send</source>
        <extracomment>The heart that sends the whisper, as a screen reader names it.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>you</source>
        <extracomment>Who wrote a whisper of this side, as a screen reader says it in the thread.</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
