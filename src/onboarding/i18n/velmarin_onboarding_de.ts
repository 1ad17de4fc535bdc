<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>OnboardingScene</name>
    <message>
        <source>lunch at 1? i&apos;ll bring dumplings 🥟</source>
        <translation>mittag um eins? ich bring Dumplings mit 🥟</translation>
    </message>
    <message>
        <source>lunch at 1? 🥟</source>
        <translation>mittag um eins? 🥟</translation>
    </message>
    <message>
        <source>yes please!! ❤️</source>
        <translation>ja bitte!! ❤️</translation>
    </message>
    <message>
        <source>see you soon 😘</source>
        <translation>bis gleich 😘</translation>
    </message>
    <message>
        <source>seconds of us, and counting</source>
        <translation>Sekunden zu zweit, stetig mehr</translation>
    </message>
    <message>
        <source>just you two</source>
        <translation>nur ihr zwei</translation>
    </message>
</context>
<context>
    <name>OnboardingStory</name>
    <message>
        <source>Send love, notch to notch.</source>
        <translation>Liebe, von Notch zu Notch.</translation>
    </message>
    <message>
        <source>Whispers, just between you.</source>
        <translation>Geflüster, nur unter euch.</translation>
    </message>
    <message>
        <source>One tap, many hearts.</source>
        <translation>Ein Klick, viele Herzen.</translation>
    </message>
    <message>
        <source>How you are, at a glance.</source>
        <translation>Wie es dir geht, auf einen Blick.</translation>
    </message>
    <message>
        <source>Every second, counted.</source>
        <translation>Jede Sekunde gezählt.</translation>
    </message>
    <message>
        <source>Just for the two of you.</source>
        <translation>Nur für euch zwei.</translation>
    </message>
    <message>
        <source>Your love lives at the top of your screen. Whatever you send appears in their notch.</source>
        <translation>Deine Liebe wohnt oben auf deinem Bildschirm. Was du schickst, erscheint in der Notch drüben.</translation>
    </message>
    <message>
        <source>Sweet little notes scroll across their notch, and your last few stay as a tiny conversation.</source>
        <translation>Kleine süße Nachrichten laufen durch die Notch drüben, die letzten bleiben als winziges Gespräch.</translation>
    </message>
    <message>
        <source>Tap a heart or a kiss, and it pours out of their notch.</source>
        <translation>Ein Klick auf ein Herz oder einen Kuss, und es sprudelt aus der Notch drüben.</translation>
    </message>
    <message>
        <source>Pick a mood. It shows in their notch all day, right beside your face.</source>
        <translation>Wähl eine Stimmung. Sie steht den ganzen Tag in der Notch drüben, direkt neben deinem Gesicht.</translation>
    </message>
    <message>
        <source>Your time together, ticking up in pink. Plus days, weekends and the countdown to your anniversary.</source>
        <translation>Eure gemeinsame Zeit, die in Pink weiterzählt. Dazu Tage, Wochenenden und der Countdown bis zum Jahrestag.</translation>
    </message>
    <message>
        <source>End-to-end encrypted, no account, no sign-up.</source>
        <translation>Ende-zu-Ende-verschlüsselt, ohne Konto, ohne Anmeldung.</translation>
    </message>
</context>
<context>
    <name>vm::OnboardingModel</name>
    <message>
        <source>your love</source>
        <extracomment>Takes the place of a name in &quot;send %1 a little love&quot; (German: dative).</extracomment>
        <translation>deinem Schatz</translation>
    </message>
    <message>
        <source>Something went wrong. Try again.</source>
        <translation>Da ging etwas schief. Versuch es noch mal.</translation>
    </message>
    <message>
        <source>Couldn&apos;t change this right now. You can turn it on later in Settings.</source>
        <translation>Das ging gerade nicht. Du kannst es später in den Einstellungen einschalten.</translation>
    </message>
    <message>
        <source>Couldn&apos;t create an invite. Try again.</source>
        <translation>Die Einladung hat nicht geklappt. Versuch es noch mal.</translation>
    </message>
    <message>
        <source>%1 wants to join ♡</source>
        <translation>%1 möchte dazukommen ♡</translation>
    </message>
    <message>
        <source>Open Velmarin and say yes.</source>
        <translation>Öffne Velmarin und sag Ja.</translation>
    </message>
    <message>
        <source>I planned a surprise for you ♡</source>
        <translation>Ich habe eine Überraschung für dich ♡</translation>
    </message>
    <message>
        <source>That isn&apos;t an address Velmarin can use. Type it as http://host:port, like http://192.168.1.20:8787.</source>
        <translation>Mit dieser Adresse kann Velmarin nichts anfangen. Schreib sie als http://host:port, etwa http://192.168.1.20:8787.</translation>
    </message>
    <message>
        <source>%1 planned a surprise for you, sweetheart ♡

A little place at the top of your screen where things from both of us arrive.

1. Download Velmarin: %2
2. Open it, choose &quot;I Have an Invite Code&quot; and type: %3

The code works for 24 hours.

love, %4</source>
        <translation>%1 hat eine Überraschung für dich, Schatz ♡

Ein kleiner Platz oben auf deinem Bildschirm, an dem alles von uns beiden ankommt.

1. Lade Velmarin herunter: %2
2. Öffne es, wähle „Ich habe einen Einladungscode“ und tippe: %3

Der Code gilt 24&#xa0;Stunden.

In Liebe, %4</translation>
    </message>
    <message>
        <source>No mail app opened on this computer. Copy the code and send it to your love another way ♡</source>
        <translation>Auf diesem Computer hat sich keine Mail-App geöffnet. Kopier den Code und schick ihn deinem Schatz auf anderem Weg ♡</translation>
    </message>
</context>
<context>
    <name>vm::OnboardingView</name>
    <message>
        <source>Get Started</source>
        <translation>Los geht’s</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Noch mal versuchen</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Allow Notifications</source>
        <translation>Benachrichtigungen erlauben</translation>
    </message>
    <message>
        <source>Yes, Ask to Join</source>
        <translation>Ja, anfragen</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Skip for Now</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message numerus="yes">
        <source>That&apos;s %Ln day(s) ♡</source>
        <translation>
            <numerusform>Das ist %Ln Tag ♡</numerusform>
            <numerusform>Das sind %Ln Tage ♡</numerusform>
        </translation>
    </message>
    <message>
        <source>Welcome to Velmarin</source>
        <translation>Willkommen bei Velmarin</translation>
    </message>
    <message>
        <source>A little love note that lives in the top of your screen.</source>
        <translation>Ein kleiner Liebesgruß ganz oben auf deinem Bildschirm.</translation>
    </message>
    <message>
        <source>I Have an Invite Code</source>
        <translation>Ich habe einen Einladungscode</translation>
    </message>
    <message>
        <source>What should your love call you?</source>
        <translation>Wie soll dein Schatz dich nennen?</translation>
    </message>
    <message>
        <source>Shown next to your hearts and notes.</source>
        <translation>Steht neben deinen Herzen und Nachrichten.</translation>
    </message>
    <message>
        <source>Your name</source>
        <translation>Dein Name</translation>
    </message>
    <message>
        <source>Let love arrive instantly</source>
        <translation>Liebe, die sofort ankommt</translation>
    </message>
    <message>
        <source>Invite your love</source>
        <translation>Lade deinen Schatz ein</translation>
    </message>
    <message>
        <source>Share this code. It&apos;s just for the two of you, and works for 24 hours.</source>
        <translation>Teil diesen Code. Er ist nur für euch zwei und gilt 24&#xa0;Stunden.</translation>
    </message>
    <message>
        <source>%1 wants to join</source>
        <translation>%1 möchte dazukommen</translation>
    </message>
    <message>
        <source>Is this your love? Only say yes if it&apos;s them.</source>
        <translation>Ist das dein Schatz? Sag nur Ja, wenn du sicher bist.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Yes, It&apos;s My Love</source>
        <translation>Ja, das ist mein Schatz</translation>
    </message>
    <message>
        <source>Enter your code</source>
        <translation>Gib deinen Code ein</translation>
    </message>
    <message>
        <source>The 6 letters from your love&apos;s invite.</source>
        <translation>Die 6 Zeichen aus der Einladung deines Schatzes.</translation>
    </message>
    <message>
        <source>%1 invited you</source>
        <translation>%1 hat dich eingeladen</translation>
    </message>
    <message>
        <source>Is that right? Only continue if it&apos;s your love.</source>
        <translation>Stimmt das? Mach nur weiter, wenn es dein Schatz ist.</translation>
    </message>
    <message>
        <source>Waiting for %1 to say yes…</source>
        <translation>Warten auf das Ja von %1…</translation>
    </message>
    <message>
        <source>When did you get together?</source>
        <translation>Seit wann seid ihr zusammen?</translation>
    </message>
    <message>
        <source>Keep your love close</source>
        <translation>Halte deinen Schatz ganz nah</translation>
    </message>
    <message>
        <source>You&apos;re all set ♡</source>
        <translation>Alles bereit ♡</translation>
    </message>
    <message>
        <source>Hover the notch anytime to send %1 a little love.</source>
        <translation>Fahr jederzeit über die Notch, um %1 ein bisschen Liebe zu schicken.</translation>
    </message>
    <message>
        <source>Their email</source>
        <translation>E-Mail-Adresse</translation>
    </message>
    <message>
        <source>Send Invite ♡</source>
        <translation>Einladen ♡</translation>
    </message>
    <message>
        <source>Invite sent to %1 ♡</source>
        <translation>Einladung an %1 gesendet ♡</translation>
    </message>
    <message>
        <source>Copy Code</source>
        <translation>Code kopieren</translation>
    </message>
    <message>
        <source>Use My Mail App…</source>
        <translation>Meine Mail-App…</translation>
    </message>
    <message>
        <source>New Code</source>
        <translation>Neuer Code</translation>
    </message>
    <message>
        <source>Waiting for your love to join…</source>
        <translation>Warten auf deinen Schatz…</translation>
    </message>
    <message>
        <source>Together since</source>
        <translation>Zusammen seit</translation>
    </message>
    <message>
        <source>Open at Login</source>
        <translation>Bei Anmeldung öffnen</translation>
    </message>
    <message>
        <source>Ask Again</source>
        <translation>Erneut fragen</translation>
    </message>
    <message>
        <source>Can&apos;t reach Velmarin&apos;s cloud</source>
        <translation>Velmarins Cloud antwortet nicht</translation>
    </message>
    <message>
        <source>Velmarin tried %1. Start the service there, or check the address and your connection, then try again.</source>
        <translation>Velmarin hat es bei %1 versucht. Starte dort den Dienst oder prüf die Adresse und deine Verbindung, dann versuch es noch mal.</translation>
    </message>
    <message>
        <source>VELMARIN_CLOUD_URL sets the address here: %1. Start the service there, or change the variable and start Velmarin again. An address typed below is kept for when the variable is not set.</source>
        <translation>VELMARIN_CLOUD_URL legt die Adresse hier fest: %1. Starte den Dienst dort, oder ändere die Variable und starte Velmarin neu. Eine unten eingegebene Adresse bleibt für den Fall gespeichert, dass die Variable nicht gesetzt ist.</translation>
    </message>
    <message>
        <source>http://host:port</source>
        <translation>http://host:port</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Velmarin shows a notification only when your love asks to join. Hearts and whispers arrive quietly in your notch, within a second.</source>
        <translation>Velmarin zeigt nur dann eine Benachrichtigung, wenn dein Schatz dazukommen möchte. Herzen und Geflüster landen leise in deiner Notch, innerhalb einer Sekunde.</translation>
    </message>
    <message>
        <source>Notifications are off for Velmarin. Choose Ask Again and allow them; this screen moves on by itself.</source>
        <translation>Benachrichtigungen sind für Velmarin aus. Wähl „Erneut fragen“ und erlaube sie, dann geht es von selbst weiter.</translation>
    </message>
    <message>
        <source>They tap yes on their computer. Not at it right now? Close Velmarin and enter the code again later ♡</source>
        <translation>Dein Schatz sagt drüben Ja. Nicht da? Schließ Velmarin und gib den Code später ein ♡</translation>
    </message>
    <message>
        <source>Your notch will be there every time you log in.</source>
        <translation>Deine Notch ist bei jeder Anmeldung da.</translation>
    </message>
</context>
<context>
    <name>vm::OnboardingWindow</name>
    <message>
        <source>Welcome to Velmarin</source>
        <translation>Willkommen bei Velmarin</translation>
    </message>
</context>
</TS>
