<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>Velmarin</name>
    <message>
        <source>that code doesn&apos;t look right ♡ check it and try again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>that code was already used ♡ ask your love for a new one</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>this code has expired ♡ ask your love for a new one</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>that didn&apos;t work ♡ ask your love for a new code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>couldn&apos;t send the email ♡ try again, or use your mail app</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>that&apos;s a lot of invites ♡ try again in an hour, or use your mail app</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
