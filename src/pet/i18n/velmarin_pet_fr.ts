<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>PetHome</name>
    <message>
        <source>kitten</source>
        <translation>chaton</translation>
    </message>
    <message>
        <source>puppy</source>
        <translation>chiot</translation>
    </message>
    <message>
        <source>wise old friend</source>
        <translation>vieux sage</translation>
    </message>
    <message>
        <source>all grown up</source>
        <translation>tout grand</translation>
    </message>
    <message>
        <source>little one</source>
        <translation>petit bout</translation>
    </message>
    <message>
        <source>%1 · new today</source>
        <translation>%1 · arrivé aujourd’hui</translation>
    </message>
    <message numerus="yes">
        <source>%1 · %n day(s) with you</source>
        <translation>
            <numerusform>%1 · %n jour avec vous</numerusform>
            <numerusform>%1 · %n jours avec vous</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 is poorly ♡ a meal will help</source>
        <translation>%1 est patraque ♡ un repas l’aidera</translation>
    </message>
    <message>
        <source>%1 is getting better</source>
        <translation>%1 va mieux</translation>
    </message>
    <message>
        <source>%1 is fast asleep, shh</source>
        <translation>%1 dort à poings fermés, chut</translation>
    </message>
    <message>
        <source>%1 is hungry</source>
        <translation>%1 a faim</translation>
    </message>
    <message>
        <source>%1 misses you both</source>
        <translation>Vous manquez à %1</translation>
    </message>
    <message>
        <source>%1 is doing fine</source>
        <translation>%1 va bien</translation>
    </message>
    <message>
        <source>%1 is so happy</source>
        <translation>%1 est aux anges</translation>
    </message>
    <message>
        <source>just now</source>
        <translation>à l’instant</translation>
    </message>
    <message>
        <source>you fed %1 %2</source>
        <translation>tu as nourri %1 %2</translation>
    </message>
    <message>
        <source>you cuddled %1 %2</source>
        <translation>tu as câliné %1 %2</translation>
    </message>
    <message>
        <source>you played with %1 %2</source>
        <translation>tu as joué avec %1 %2</translation>
    </message>
    <message>
        <source>you taught %1 a trick %2</source>
        <translation>tu as appris un tour à %1 %2</translation>
    </message>
    <message>
        <source>your love</source>
        <translation>ton amour</translation>
    </message>
    <message>
        <source>%1 fed %2 %3</source>
        <translation>%1 a nourri %2 %3</translation>
    </message>
    <message>
        <source>%1 cuddled %2 %3</source>
        <translation>%1 a câliné %2 %3</translation>
    </message>
    <message>
        <source>%1 played with %2 %3</source>
        <translation>%1 a joué avec %2 %3</translation>
    </message>
    <message>
        <source>%1 taught %2 a trick %3</source>
        <translation>%1 a appris un tour à %2 %3</translation>
    </message>
    <message>
        <source>Nothing</source>
        <translation>Rien</translation>
    </message>
    <message>
        <source>Bow</source>
        <translation>Nœud</translation>
    </message>
    <message>
        <source>Flower</source>
        <translation>Fleur</translation>
    </message>
    <message>
        <source>Scarf</source>
        <translation>Écharpe</translation>
    </message>
    <message>
        <source>Cap</source>
        <translation>Casquette</translation>
    </message>
    <message>
        <source>Feed</source>
        <translation>Nourrir</translation>
    </message>
    <message>
        <source>Pet</source>
        <translation>Câliner</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Jouer</translation>
    </message>
    <message>
        <source>Trick</source>
        <translation>Tour</translation>
    </message>
    <message>
        <source>Peach</source>
        <translation>Pêche</translation>
    </message>
    <message>
        <source>Cream</source>
        <translation>Crème</translation>
    </message>
    <message>
        <source>Grey</source>
        <translation>Gris</translation>
    </message>
    <message>
        <source>Choco</source>
        <translation>Choco</translation>
    </message>
</context>
<context>
    <name>vm::AdoptionCard</name>
    <message>
        <source>Adopt</source>
        <translation>Adopter</translation>
    </message>
    <message>
        <source>Adopt a little one together</source>
        <translation>Adoptez un petit bout ensemble</translation>
    </message>
    <message>
        <source>Feed it, cuddle it, teach it tricks, from both your computers. It grows up with you two.</source>
        <translation>Nourrissez-le, câlinez-le, apprenez-lui des tours, chacun sur son ordinateur. Il grandit avec vous deux.</translation>
    </message>
</context>
<context>
    <name>vm::DressUpButton</name>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Dress up</source>
        <translation>Habiller</translation>
    </message>
</context>
<context>
    <name>vm::PetHome</name>
    <message>
        <source>Food</source>
        <translation>Repas</translation>
    </message>
    <message>
        <source>Love</source>
        <translation>Cœur</translation>
    </message>
    <message>
        <source>Coat</source>
        <translation>Pelage</translation>
    </message>
    <message>
        <source>Wear</source>
        <translation>Tenue</translation>
    </message>
</context>
</TS>
