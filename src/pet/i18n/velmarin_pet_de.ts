<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>PetHome</name>
    <message>
        <source>kitten</source>
        <translation>Kätzchen</translation>
    </message>
    <message>
        <source>puppy</source>
        <translation>Welpe</translation>
    </message>
    <message>
        <source>wise old friend</source>
        <translation>weiser alter Freund</translation>
    </message>
    <message>
        <source>all grown up</source>
        <translation>ganz groß</translation>
    </message>
    <message>
        <source>little one</source>
        <translation>Kleines</translation>
    </message>
    <message>
        <source>%1 · new today</source>
        <translation>%1 · heute neu</translation>
    </message>
    <message numerus="yes">
        <source>%1 · %n day(s) with you</source>
        <translation>
            <numerusform>%1 · %n Tag bei euch</numerusform>
            <numerusform>%1 · %n Tage bei euch</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 is poorly ♡ a meal will help</source>
        <translation>%1 geht es nicht gut ♡ Futter hilft</translation>
    </message>
    <message>
        <source>%1 is getting better</source>
        <translation>%1 geht es schon besser</translation>
    </message>
    <message>
        <source>%1 is fast asleep, shh</source>
        <translation>%1 schläft tief, pssst</translation>
    </message>
    <message>
        <source>%1 is hungry</source>
        <translation>%1 hat Hunger</translation>
    </message>
    <message>
        <source>%1 misses you both</source>
        <translation>%1 vermisst euch beide</translation>
    </message>
    <message>
        <source>%1 is doing fine</source>
        <translation>%1 geht es gut</translation>
    </message>
    <message>
        <source>%1 is so happy</source>
        <translation>%1 ist überglücklich</translation>
    </message>
    <message>
        <source>just now</source>
        <translation>gerade eben</translation>
    </message>
    <message>
        <source>you fed %1 %2</source>
        <translation>du hast %1 %2 gefüttert</translation>
    </message>
    <message>
        <source>you cuddled %1 %2</source>
        <translation>du hast %2 mit %1 gekuschelt</translation>
    </message>
    <message>
        <source>you played with %1 %2</source>
        <translation>du hast %2 mit %1 gespielt</translation>
    </message>
    <message>
        <source>you taught %1 a trick %2</source>
        <translation>du hast %1 %2 einen Trick beigebracht</translation>
    </message>
    <message>
        <source>your love</source>
        <translation>dein Schatz</translation>
    </message>
    <message>
        <source>%1 fed %2 %3</source>
        <translation>%1 hat %2 %3 gefüttert</translation>
    </message>
    <message>
        <source>%1 cuddled %2 %3</source>
        <translation>%1 hat %3 mit %2 gekuschelt</translation>
    </message>
    <message>
        <source>%1 played with %2 %3</source>
        <translation>%1 hat %3 mit %2 gespielt</translation>
    </message>
    <message>
        <source>%1 taught %2 a trick %3</source>
        <translation>%1 hat %2 %3 einen Trick beigebracht</translation>
    </message>
    <message>
        <source>Nothing</source>
        <translation>Nichts</translation>
    </message>
    <message>
        <source>Bow</source>
        <translation>Schleife</translation>
    </message>
    <message>
        <source>Flower</source>
        <translation>Blume</translation>
    </message>
    <message>
        <source>Scarf</source>
        <translation>Schal</translation>
    </message>
    <message>
        <source>Cap</source>
        <translation>Kappe</translation>
    </message>
    <message>
        <source>Feed</source>
        <translation>Füttern</translation>
    </message>
    <message>
        <source>Pet</source>
        <translation>Kuscheln</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Spielen</translation>
    </message>
    <message>
        <source>Trick</source>
        <translation>Trick</translation>
    </message>
    <message>
        <source>Peach</source>
        <translation>Pfirsich</translation>
    </message>
    <message>
        <source>Cream</source>
        <translation>Creme</translation>
    </message>
    <message>
        <source>Grey</source>
        <translation>Grau</translation>
    </message>
    <message>
        <source>Choco</source>
        <translation>Schoko</translation>
    </message>
</context>
<context>
    <name>vm::AdoptionCard</name>
    <message>
        <source>Adopt</source>
        <translation>Adoptieren</translation>
    </message>
    <message>
        <source>Adopt a little one together</source>
        <translation>Adoptiert zusammen ein Kleines</translation>
    </message>
    <message>
        <source>Feed it, cuddle it, teach it tricks, from both your computers. It grows up with you two.</source>
        <translation>Füttern, kuscheln, Tricks beibringen, jeder am eigenen Computer. Es wächst mit euch beiden auf.</translation>
    </message>
    <message>
        <source>Your pet&apos;s name</source>
        <extracomment>The pet name field, as a screen reader names it (on screen it shows only a suggested name).</extracomment>
        <translation>Der Name eures Tiers</translation>
    </message>
</context>
<context>
    <name>vm::DressUpButton</name>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Dress up</source>
        <translation>Anziehen</translation>
    </message>
</context>
<context>
    <name>vm::PetHome</name>
    <message>
        <source>Food</source>
        <translation>Futter</translation>
    </message>
    <message>
        <source>Love</source>
        <translation>Liebe</translation>
    </message>
    <message>
        <source>Coat</source>
        <translation>Fell</translation>
    </message>
    <message>
        <source>Wear</source>
        <translation>Outfit</translation>
    </message>
    <message>
        <source>%1 in the playground: %2</source>
        <extracomment>The pet&apos;s playground picture as a screen reader names it: the pet&apos;s name, how it feels.</extracomment>
        <translation>%1 auf dem Spielplatz: %2</translation>
    </message>
</context>
</TS>
