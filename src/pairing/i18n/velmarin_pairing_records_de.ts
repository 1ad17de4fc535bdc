<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>Velmarin</name>
    <message>
        <source>that code doesn&apos;t look right ♡ check it and try again</source>
        <translation>der Code sieht nicht richtig aus ♡ prüf ihn und versuch es noch mal</translation>
    </message>
    <message>
        <source>that code was already used ♡ ask your love for a new one</source>
        <translation>der Code wurde schon benutzt ♡ frag deinen Schatz nach einem neuen</translation>
    </message>
    <message>
        <source>this code has expired ♡ ask your love for a new one</source>
        <translation>der Code ist abgelaufen ♡ frag deinen Schatz nach einem neuen</translation>
    </message>
    <message>
        <source>that didn&apos;t work ♡ ask your love for a new code</source>
        <translation>das hat nicht geklappt ♡ frag deinen Schatz nach einem neuen Code</translation>
    </message>
    <message>
        <source>couldn&apos;t send the email ♡ try again, or use your mail app</source>
        <translation>die E-Mail ging nicht raus ♡ versuch es noch mal oder nimm deine Mail-App</translation>
    </message>
    <message>
        <source>that&apos;s a lot of invites ♡ try again in an hour, or use your mail app</source>
        <translation>das sind viele Einladungen ♡ versuch es in einer Stunde noch mal oder nimm deine Mail-App</translation>
    </message>
</context>
</TS>
