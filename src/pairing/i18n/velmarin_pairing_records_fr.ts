<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>Velmarin</name>
    <message>
        <source>that code doesn&apos;t look right ♡ check it and try again</source>
        <translation>ce code n’a pas l’air bon ♡ vérifie-le et réessaie</translation>
    </message>
    <message>
        <source>that code was already used ♡ ask your love for a new one</source>
        <translation>ce code a déjà servi ♡ demande-en un nouveau à ton amour</translation>
    </message>
    <message>
        <source>this code has expired ♡ ask your love for a new one</source>
        <translation>ce code a expiré ♡ demande-en un nouveau à ton amour</translation>
    </message>
    <message>
        <source>that didn&apos;t work ♡ ask your love for a new code</source>
        <translation>ça n’a pas marché ♡ demande un nouveau code à ton amour</translation>
    </message>
    <message>
        <source>couldn&apos;t send the email ♡ try again, or use your mail app</source>
        <translation>l’e-mail n’est pas parti ♡ réessaie, ou passe par ton app de mail</translation>
    </message>
    <message>
        <source>that&apos;s a lot of invites ♡ try again in an hour, or use your mail app</source>
        <translation>ça fait beaucoup d’invitations ♡ réessaie dans une heure, ou passe par ton app de mail</translation>
    </message>
</context>
</TS>
