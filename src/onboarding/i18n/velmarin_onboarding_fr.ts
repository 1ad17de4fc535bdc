<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>OnboardingScene</name>
    <message>
        <source>lunch at 1? i&apos;ll bring dumplings 🥟</source>
        <translation>déj à 13h&#xa0;? j’apporte des raviolis 🥟</translation>
    </message>
    <message>
        <source>lunch at 1? 🥟</source>
        <translation>déj à 13h&#xa0;? 🥟</translation>
    </message>
    <message>
        <source>yes please!! ❤️</source>
        <translation>oh oui&#xa0;!! ❤️</translation>
    </message>
    <message>
        <source>see you soon 😘</source>
        <translation>à tout à l’heure 😘</translation>
    </message>
    <message>
        <source>seconds of us, and counting</source>
        <translation>secondes à deux, et ça continue</translation>
    </message>
    <message>
        <source>just you two</source>
        <translation>rien que vous deux</translation>
    </message>
</context>
<context>
    <name>OnboardingStory</name>
    <message>
        <source>Send love, notch to notch.</source>
        <translation>De l’amour, d’encoche à encoche.</translation>
    </message>
    <message>
        <source>Whispers, just between you.</source>
        <translation>Des murmures, rien qu’entre vous.</translation>
    </message>
    <message>
        <source>One tap, many hearts.</source>
        <translation>Un clic, plein de cœurs.</translation>
    </message>
    <message>
        <source>How you are, at a glance.</source>
        <translation>Ton humeur, d’un coup d’œil.</translation>
    </message>
    <message>
        <source>Every second, counted.</source>
        <translation>Chaque seconde, comptée.</translation>
    </message>
    <message>
        <source>Just for the two of you.</source>
        <translation>Rien que pour vous deux.</translation>
    </message>
    <message>
        <source>Your love lives at the top of your screen. Whatever you send appears in their notch.</source>
        <translation>Ton amour vit en haut de ton écran. Tout ce que tu envoies apparaît dans son encoche.</translation>
    </message>
    <message>
        <source>Sweet little notes scroll across their notch, and your last few stay as a tiny conversation.</source>
        <translation>De petits mots doux défilent dans son encoche, et les derniers restent comme une mini conversation.</translation>
    </message>
    <message>
        <source>Tap a heart or a kiss, and it pours out of their notch.</source>
        <translation>Un clic sur un cœur ou un bisou, et il jaillit de son encoche.</translation>
    </message>
    <message>
        <source>Pick a mood. It shows in their notch all day, right beside your face.</source>
        <translation>Choisis une humeur. Elle reste dans son encoche toute la journée, juste à côté de ton visage.</translation>
    </message>
    <message>
        <source>Your time together, ticking up in pink. Plus days, weekends and the countdown to your anniversary.</source>
        <translation>Votre temps ensemble, qui défile en rose. Et aussi les jours, les week-ends et le compte à rebours jusqu’à votre anniversaire.</translation>
    </message>
    <message>
        <source>End-to-end encrypted, no account, no sign-up.</source>
        <translation>Chiffré de bout en bout, sans compte ni inscription.</translation>
    </message>
</context>
<context>
    <name>vm::OnboardingModel</name>
    <message>
        <source>your love</source>
        <extracomment>Takes the place of a name in &quot;send %1 a little love&quot; (German: dative).</extracomment>
        <translation>ton amour</translation>
    </message>
    <message>
        <source>Something went wrong. Try again.</source>
        <translation>Quelque chose n’a pas marché. Réessaie.</translation>
    </message>
    <message>
        <source>Couldn&apos;t change this right now. You can turn it on later in Settings.</source>
        <translation>Impossible pour l’instant. Tu pourras l’activer plus tard dans les Réglages.</translation>
    </message>
    <message>
        <source>Couldn&apos;t create an invite. Try again.</source>
        <translation>L’invitation n’a pas pu être créée. Réessaie.</translation>
    </message>
    <message>
        <source>%1 wants to join ♡</source>
        <translation>%1 veut te rejoindre ♡</translation>
    </message>
    <message>
        <source>Open Velmarin and say yes.</source>
        <translation>Ouvre Velmarin et dis oui.</translation>
    </message>
    <message>
        <source>I planned a surprise for you ♡</source>
        <translation>Je t’ai préparé une surprise ♡</translation>
    </message>
    <message>
        <source>That isn&apos;t an address Velmarin can use. Type it as http://host:port, like http://192.168.1.20:8787.</source>
        <translation>Velmarin ne peut pas utiliser cette adresse. Écris-la sous la forme http://hôte:port, par exemple http://192.168.1.20:8787.</translation>
    </message>
    <message>
        <source>%1 planned a surprise for you, sweetheart ♡

A little place at the top of your screen where things from both of us arrive.

1. Download Velmarin: %2
2. Open it, choose &quot;I Have an Invite Code&quot; and type: %3

The code works for 24 hours.

love, %4</source>
        <translation>%1 t’a préparé une surprise, mon cœur ♡

Un petit coin en haut de ton écran, où arrive tout ce qu’on s’envoie.

1. Télécharge Velmarin&#xa0;: %2
2. Ouvre-le, choisis «&#xa0;J’ai un code d’invitation&#xa0;» et tape&#xa0;: %3

Le code est valable 24&#xa0;heures.

je t’aime, %4</translation>
    </message>
    <message>
        <source>No mail app opened on this computer. Copy the code and send it to your love another way ♡</source>
        <translation>Aucune app de mail ne s’est ouverte sur cet ordinateur. Copie le code et envoie-le autrement à ton amour ♡</translation>
    </message>
</context>
<context>
    <name>vm::OnboardingView</name>
    <message>
        <source>Get Started</source>
        <translation>C’est parti</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Allow Notifications</source>
        <translation>Autoriser les notifications</translation>
    </message>
    <message>
        <source>Yes, Ask to Join</source>
        <translation>Oui, demander à rejoindre</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Skip for Now</source>
        <translation>Plus tard</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message numerus="yes">
        <source>That&apos;s %Ln day(s) ♡</source>
        <translation>
            <numerusform>Ça fait %Ln jour ♡</numerusform>
            <numerusform>Ça fait %Ln jours ♡</numerusform>
        </translation>
    </message>
    <message>
        <source>Welcome to Velmarin</source>
        <translation>Bienvenue dans Velmarin</translation>
    </message>
    <message>
        <source>A little love note that lives in the top of your screen.</source>
        <translation>Un petit mot d’amour qui vit en haut de ton écran.</translation>
    </message>
    <message>
        <source>I Have an Invite Code</source>
        <translation>J’ai un code d’invitation</translation>
    </message>
    <message>
        <source>What should your love call you?</source>
        <translation>Comment ton amour doit-il t’appeler&#xa0;?</translation>
    </message>
    <message>
        <source>Shown next to your hearts and notes.</source>
        <translation>Affiché à côté de tes cœurs et de tes mots.</translation>
    </message>
    <message>
        <source>Your name</source>
        <translation>Ton prénom</translation>
    </message>
    <message>
        <source>Let love arrive instantly</source>
        <translation>Que l’amour arrive tout de suite</translation>
    </message>
    <message>
        <source>Invite your love</source>
        <translation>Invite ton amour</translation>
    </message>
    <message>
        <source>Share this code. It&apos;s just for the two of you, and works for 24 hours.</source>
        <translation>Partage ce code, rien que pour vous deux. Il est valable 24&#xa0;heures.</translation>
    </message>
    <message>
        <source>%1 wants to join</source>
        <translation>%1 veut te rejoindre</translation>
    </message>
    <message>
        <source>Is this your love? Only say yes if it&apos;s them.</source>
        <translation>C’est bien ton amour&#xa0;? Ne dis oui que si c’est sûr.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>Yes, It&apos;s My Love</source>
        <translation>Oui, c’est mon amour</translation>
    </message>
    <message>
        <source>Enter your code</source>
        <translation>Saisis ton code</translation>
    </message>
    <message>
        <source>The 6 letters from your love&apos;s invite.</source>
        <translation>Les 6 lettres de l’invitation de ton amour.</translation>
    </message>
    <message>
        <source>%1 invited you</source>
        <translation>%1 t’invite</translation>
    </message>
    <message>
        <source>Is that right? Only continue if it&apos;s your love.</source>
        <translation>C’est bien ça&#xa0;? Continue seulement si c’est ton amour.</translation>
    </message>
    <message>
        <source>Waiting for %1 to say yes…</source>
        <translation>On attend que %1 dise oui…</translation>
    </message>
    <message>
        <source>When did you get together?</source>
        <translation>Depuis quand êtes-vous ensemble&#xa0;?</translation>
    </message>
    <message>
        <source>Keep your love close</source>
        <translation>Garde ton amour tout près</translation>
    </message>
    <message>
        <source>You&apos;re all set ♡</source>
        <translation>Tout est prêt ♡</translation>
    </message>
    <message>
        <source>Hover the notch anytime to send %1 a little love.</source>
        <translation>Survole l’encoche quand tu veux pour envoyer un peu de tendresse à %1.</translation>
    </message>
    <message>
        <source>Their email</source>
        <translation>Son adresse e-mail</translation>
    </message>
    <message>
        <source>Send Invite ♡</source>
        <translation>Inviter ♡</translation>
    </message>
    <message>
        <source>Invite sent to %1 ♡</source>
        <translation>Invitation envoyée à %1 ♡</translation>
    </message>
    <message>
        <source>Copy Code</source>
        <translation>Copier le code</translation>
    </message>
    <message>
        <source>Use My Mail App…</source>
        <translation>Mon app de mail…</translation>
    </message>
    <message>
        <source>New Code</source>
        <translation>Nouveau code</translation>
    </message>
    <message>
        <source>Waiting for your love to join…</source>
        <translation>On attend ton amour…</translation>
    </message>
    <message>
        <source>Together since</source>
        <translation>Ensemble depuis</translation>
    </message>
    <message>
        <source>Open at Login</source>
        <translation>Ouvrir à la connexion</translation>
    </message>
    <message>
        <source>Ask Again</source>
        <translation>Redemander</translation>
    </message>
    <message>
        <source>Can&apos;t reach Velmarin&apos;s cloud</source>
        <translation>Le cloud de Velmarin ne répond pas</translation>
    </message>
    <message>
        <source>Velmarin tried %1. Start the service there, or check the address and your connection, then try again.</source>
        <translation>Velmarin a essayé %1. Lance le service là-bas, ou vérifie l’adresse et ta connexion, puis réessaie.</translation>
    </message>
    <message>
        <source>VELMARIN_CLOUD_URL sets the address here: %1. Start the service there, or change the variable and start Velmarin again. An address typed below is kept for when the variable is not set.</source>
        <translation>VELMARIN_CLOUD_URL fixe l’adresse ici : %1. Lance le service là-bas, ou change la variable et relance Velmarin. Une adresse tapée ci-dessous est gardée pour quand la variable n’est pas définie.</translation>
    </message>
    <message>
        <source>http://host:port</source>
        <translation>http://hôte:port</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Se connecter</translation>
    </message>
    <message>
        <source>Velmarin shows a notification only when your love asks to join. Hearts and whispers arrive quietly in your notch, within a second.</source>
        <translation>Velmarin n’affiche une notification que si ton amour demande à te rejoindre. Cœurs et murmures arrivent en douceur dans ton encoche, en une seconde.</translation>
    </message>
    <message>
        <source>Notifications are off for Velmarin. Choose Ask Again and allow them; this screen moves on by itself.</source>
        <translation>Les notifications de Velmarin sont coupées. Choisis «&#xa0;Redemander&#xa0;» et autorise-les&#xa0;: cet écran avancera tout seul.</translation>
    </message>
    <message>
        <source>They tap yes on their computer. Not at it right now? Close Velmarin and enter the code again later ♡</source>
        <translation>Ton amour dit oui sur son ordi. Pas là&#xa0;? Ferme Velmarin et remets le code plus tard ♡</translation>
    </message>
    <message>
        <source>Your notch will be there every time you log in.</source>
        <translation>Ton encoche sera là à chaque connexion.</translation>
    </message>
</context>
<context>
    <name>vm::OnboardingWindow</name>
    <message>
        <source>Welcome to Velmarin</source>
        <translation>Bienvenue dans Velmarin</translation>
    </message>
</context>
</TS>
