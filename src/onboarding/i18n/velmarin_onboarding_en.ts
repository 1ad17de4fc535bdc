<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>vm::OnboardingModel</name>
    <message>
        <source>your love</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Something went wrong. Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t change this right now. You can turn it on later in Settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Couldn&apos;t create an invite. Try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 wants to join ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Velmarin and say yes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 planned a surprise for you, sweetheart ♡

A little place in your Mac&apos;s notch where things from both of us arrive.

1. Download Velmarin: %2
2. Open it, choose &quot;I Have an Invite Code&quot; and type: %3

The code works for 24 hours.

love, %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I planned a surprise for you ♡</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
