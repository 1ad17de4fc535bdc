<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>HomePage</name>
    <message>
        <source>away</source>
        <translation>weg</translation>
    </message>
    <message>
        <source>away till %1</source>
        <translation>zurück um %1</translation>
    </message>
    <message>
        <source>No photo from %1 yet</source>
        <translation>Noch kein Foto von %1</translation>
    </message>
    <message>
        <source>from %1 · %2</source>
        <translation>von %1 · %2</translation>
    </message>
    <message>
        <source>from %1</source>
        <translation>von %1</translation>
    </message>
    <message>
        <source>Send %1 a photo back ♡</source>
        <translation>Schick %1 ein Foto zurück ♡</translation>
    </message>
    <message>
        <source>%1 · %2</source>
        <translation>%1 · %2</translation>
    </message>
    <message>
        <source>No whispers from %1 yet ♡</source>
        <translation>Noch kein Geflüster von %1 ♡</translation>
    </message>
    <message>
        <source>Read your whispers and whisper back ♡</source>
        <translation>Lies das Geflüster und flüster zurück ♡</translation>
    </message>
    <message>
        <source>seconds of us, and counting</source>
        <translation>Sekunden zu zweit, stetig mehr</translation>
    </message>
    <message>
        <source>Every second counts ♡ Click for more</source>
        <translation>Jede Sekunde zählt ♡ Klick für mehr</translation>
    </message>
    <message>
        <source>Their mood</source>
        <translation>Dein Schatz</translation>
    </message>
    <message>
        <source>not set</source>
        <translation>noch keine</translation>
    </message>
    <message>
        <source>Share your mood too ♡</source>
        <translation>Teil auch deine Stimmung ♡</translation>
    </message>
    <message>
        <source>%1&apos;s photo, %2</source>
        <extracomment>The Home page&apos;s photo card as a screen reader reads it: whose photo, its caption.</extracomment>
        <translation>Foto von %1, %2</translation>
    </message>
</context>
<context>
    <name>MoodPage</name>
    <message>
        <source>Your mood</source>
        <translation>Deine Stimmung</translation>
    </message>
    <message>
        <source>Shows next to your photo on %1&apos;s notch ♡</source>
        <translation>Erscheint bei %1 neben deinem Foto ♡</translation>
    </message>
    <message>
        <source>%1&apos;s mood</source>
        <translation>Stimmung von %1</translation>
    </message>
    <message>
        <source>Not set yet</source>
        <translation>Noch keine gewählt</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>The partner&apos;s mood on the Mood page as a screen reader reads it (&quot;ben&apos;s mood: 🥺 missing you&quot;).</extracomment>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>TogetherPage</name>
    <message>
        <source>Days to your anniversary</source>
        <comment>no date yet</comment>
        <translation>Tage bis zum Jahrestag</translation>
    </message>
    <message>
        <source>Happy anniversary!</source>
        <translation>Alles Liebe zum Jahrestag!</translation>
    </message>
    <message numerus="yes">
        <source>Days to your anniversary</source>
        <translation>
            <numerusform>Tag bis zum Jahrestag</numerusform>
            <numerusform>Tage bis zum Jahrestag</numerusform>
        </translation>
    </message>
    <message>
        <source>Days together</source>
        <translation>Tage zusammen</translation>
    </message>
    <message>
        <source>Weekends</source>
        <translation>Wochenenden</translation>
    </message>
    <message>
        <source>Hours</source>
        <translation>Stunden</translation>
    </message>
    <message>
        <source>Seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>Emojis between you</source>
        <translation>Emojis zwischen euch</translation>
    </message>
    <message>
        <source>you %1 · %2 %3</source>
        <translation>du %1 · %2 %3</translation>
    </message>
</context>
<context>
    <name>WhisperThread</name>
    <message>
        <source>Whispers</source>
        <extracomment>The thread of whispers, as a screen reader names the list.</extracomment>
        <translation>Geflüster</translation>
    </message>
    <message>
        <source>%1: %2, %3</source>
        <extracomment>A whisper in the thread as a screen reader reads it: who wrote it, the whisper, how long ago.</extracomment>
        <translation>%1: %2, %3</translation>
    </message>
</context>
<context>
    <name>vm::EmojiPage</name>
    <message>
        <source>just now</source>
        <translation>gerade eben</translation>
    </message>
    <message>
        <source>Delivered %1</source>
        <translation>Zugestellt %1</translation>
    </message>
    <message>
        <source>Sent %1</source>
        <translation>Gesendet %1</translation>
    </message>
    <message>
        <source>Tap one to send</source>
        <translation>Ein Klick zum Senden</translation>
    </message>
    <message>
        <source>you sent %1</source>
        <translation>du hast %1 geschickt</translation>
    </message>
    <message>
        <source>you sent %1 %2</source>
        <translation>du hast %2 %1 geschickt</translation>
    </message>
    <message>
        <source>· %1 saw it ♡</source>
        <translation>· %1 hat es gesehen ♡</translation>
    </message>
    <message>
        <source>· on its way</source>
        <translation>· unterwegs</translation>
    </message>
    <message>
        <source>%1 sent you %2</source>
        <translation>%1 hat dir %2 geschickt</translation>
    </message>
    <message>
        <source>%1 sent you %2 %3</source>
        <translation>%1 hat dir %3 %2 geschickt</translation>
    </message>
    <message>
        <source>· send it back ♡</source>
        <translation>· schick’s zurück ♡</translation>
    </message>
    <message>
        <source>Send an emoji</source>
        <translation>Schick ein Emoji</translation>
    </message>
    <message>
        <source>Tap one and it pops up on %1&apos;s screen ♡</source>
        <translation>Ein Klick, und es landet bei %1 ♡</translation>
    </message>
</context>
<context>
    <name>vm::PhotoPage</name>
    <message>
        <source>Couldn&apos;t send that photo. Try another ♡</source>
        <translation>Das Foto ging nicht raus. Versuch ein anderes ♡</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>Foto</translation>
    </message>
    <message>
        <source>Choose Photo…</source>
        <translation>Foto wählen…</translation>
    </message>
    <message>
        <source>Choose a photo for your love</source>
        <translation>Such ein Foto für deinen Schatz aus</translation>
    </message>
    <message>
        <source>Last sent to %1</source>
        <translation>Zuletzt an %1 geschickt</translation>
    </message>
    <message>
        <source>Send %1 a photo</source>
        <translation>Schick %1 ein Foto</translation>
    </message>
    <message>
        <source>Shows on their Home until you send a new one ♡</source>
        <translation>Bleibt unter „Start“, bis du ein neues schickst ♡</translation>
    </message>
    <message>
        <source>It shows up on their Home the next time they open their notch ♡</source>
        <translation>Erscheint unter „Start“, sobald dort die Notch aufgeht ♡</translation>
    </message>
    <message>
        <source>Send New Photo…</source>
        <translation>Neues Foto…</translation>
    </message>
    <message>
        <source>Pictures</source>
        <translation>Bilder</translation>
    </message>
</context>
<context>
    <name>vm::WhispersPage</name>
    <message numerus="yes">
        <source>%1 of %n word(s)</source>
        <translation>
            <numerusform>%1 von %n Wort</numerusform>
            <numerusform>%1 von %n Wörtern</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Up to %n word(s)</source>
        <translation>
            <numerusform>Bis zu %n Wort</numerusform>
            <numerusform>Bis zu %n Wörter</numerusform>
        </translation>
    </message>
    <message>
        <source>Scrolls 3 times on %1&apos;s notch</source>
        <translation>Läuft 3-mal durch die Notch von %1</translation>
    </message>
    <message>
        <source>Scrolls on %1&apos;s notch until they open it</source>
        <translation>Läuft bei %1, bis die Notch aufgeht</translation>
    </message>
    <message>
        <source>just between us ❤️</source>
        <translation>nur unter uns ❤️</translation>
    </message>
    <message>
        <source>No whispers from %1 yet ♡</source>
        <translation>Noch kein Geflüster von %1 ♡</translation>
    </message>
    <message>
        <source>Say something sweet…</source>
        <translation>Sag was Süßes…</translation>
    </message>
    <message>
        <source>Scroll mode</source>
        <extracomment>The button that switches how a whisper scrolls, as a screen reader names it.</extracomment>
        <translation>Lauftext-Modus</translation>
    </message>
    <message>
        <source>Send</source>
        <extracomment>The heart that sends the whisper, as a screen reader names it.</extracomment>
        <translation>Senden</translation>
    </message>
    <message>
        <source>you</source>
        <extracomment>Who wrote a whisper of this side, as a screen reader says it in the thread.</extracomment>
        <translation>du</translation>
    </message>
</context>
</TS>
