<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>PetHome</name>
    <message>
        <source>kitten</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>puppy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>wise old friend</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>all grown up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>little one</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 · new today</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is poorly ♡ a meal will help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is getting better</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is fast asleep, shh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is hungry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 misses you both</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is doing fine</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is so happy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>your love</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>just now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 fed %2 %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cuddled %2 %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 played with %2 %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 taught %2 a trick %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flower</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scarf</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cap</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Feed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trick</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1 · %n day(s) with you</source>
        <translation>
            <numerusform>%1 · %n day with you</numerusform>
            <numerusform>%1 · %n days with you</numerusform>
        </translation>
    </message>
    <message>
        <source>you fed %1 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>you cuddled %1 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>you played with %1 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>you taught %1 a trick %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Peach</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grey</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choco</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vm::AdoptionCard</name>
    <message>
        <source>Adopt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adopt a little one together</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Feed it, cuddle it, teach it tricks, from both your computers. It grows up with you two.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your pet&apos;s name</source>
        <extracomment>The pet name field, as a screen reader names it (on screen it shows only a suggested name).</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vm::DressUpButton</name>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dress up</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vm::PetHome</name>
    <message>
        <source>Food</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Love</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Coat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 in the playground: %2</source>
        <extracomment>The pet&apos;s playground picture as a screen reader names it: the pet&apos;s name, how it feels.</extracomment>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
