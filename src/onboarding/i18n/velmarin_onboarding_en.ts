<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>OnboardingScene</name>
    <message>
        <source>lunch at 1? i&apos;ll bring dumplings 🥟</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>lunch at 1? 🥟</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>yes please!! ❤️</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>see you soon 😘</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>seconds of us, and counting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>just you two</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OnboardingStory</name>
    <message>
        <source>Send love, notch to notch.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Whispers, just between you.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>One tap, many hearts.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How you are, at a glance.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every second, counted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Just for the two of you.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your love lives at the top of your screen. Whatever you send appears in their notch.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sweet little notes scroll across their notch, and your last few stay as a tiny conversation.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tap a heart or a kiss, and it pours out of their notch.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pick a mood. It shows in their notch all day, right beside your face.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your time together, ticking up in pink. Plus days, weekends and the countdown to your anniversary.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>End-to-end encrypted, no account, no sign-up.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vm::OnboardingModel</name>
    <message>
        <source>your love</source>
        <extracomment>Takes the place of a name in &quot;send %1 a little love&quot; (German: dative).</extracomment>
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
        <source>I planned a surprise for you ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>That isn&apos;t an address Velmarin can use. Type it as http://host:port, like http://192.168.1.20:8787.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 planned a surprise for you, sweetheart ♡

A little place at the top of your screen where things from both of us arrive.

1. Download Velmarin: %2
2. Open it, choose &quot;I Have an Invite Code&quot; and type: %3

The code works for 24 hours.

love, %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No mail app opened on this computer. Copy the code and send it to your love another way ♡</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vm::OnboardingView</name>
    <message>
        <source>Get Started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allow Notifications</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes, Ask to Join</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skip for Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>That&apos;s %Ln day(s) ♡</source>
        <translation>
            <numerusform>That&apos;s %Ln day ♡</numerusform>
            <numerusform>That&apos;s %Ln days ♡</numerusform>
        </translation>
    </message>
    <message>
        <source>Welcome to Velmarin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A little love note that lives in the top of your screen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I Have an Invite Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What should your love call you?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shown next to your hearts and notes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Let love arrive instantly</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invite your love</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Share this code. It&apos;s just for the two of you, and works for 24 hours.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 wants to join</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Is this your love? Only say yes if it&apos;s them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes, It&apos;s My Love</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter your code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The 6 letters from your love&apos;s invite.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 invited you</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Is that right? Only continue if it&apos;s your love.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for %1 to say yes…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When did you get together?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep your love close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You&apos;re all set ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hover the notch anytime to send %1 a little love.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Their email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send Invite ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invite sent to %1 ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use My Mail App…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for your love to join…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Together since</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open at Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ask Again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t reach Velmarin&apos;s cloud</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velmarin tried %1. Start the service there, or check the address and your connection, then try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VELMARIN_CLOUD_URL sets the address here: %1. Start the service there, or change the variable and start Velmarin again. An address typed below is kept for when the variable is not set.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>http://host:port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velmarin shows a notification only when your love asks to join. Hearts and whispers arrive quietly in your notch, within a second.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notifications are off for Velmarin. Choose Ask Again and allow them; this screen moves on by itself.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>They tap yes on their computer. Not at it right now? Close Velmarin and enter the code again later ♡</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your notch will be there every time you log in.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>vm::OnboardingWindow</name>
    <message>
        <source>Welcome to Velmarin</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
