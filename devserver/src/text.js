'use strict';
// Word material for the demo mailbox: people, subjects and body paragraphs. Bodies deliberately carry the
// things a mail client must cope with: leftover markup, angle-bracket addresses, links with and without a
// scheme, runs of blank lines with stray indentation, and text in several scripts.

const PEOPLE = [
  ['Amelia', 'Hart', 'northwind.example.com'],
  ['José', 'Álvarez', 'correo.example.es'],
  ['Zoë', 'Brandt', 'studio-brandt.example.de'],
  ['Hanako', 'Tanaka', 'tanaka.example.jp'],
  ['Łukasz', 'Nowak', 'poczta.example.pl'],
  ['Chloé', 'Dubois', 'atelier.example.fr'],
  ['Ömer', 'Yılmaz', 'example.com.tr'],
  ['Priya', 'Raman', 'fieldnotes.example.org'],
  ['Marcus', 'Okafor', 'okafor-legal.example.net'],
  ['Ingrid', 'Søndergaard', 'example.dk'],
  ['Wei', 'Zhang', 'lotus.example.cn'],
  ['Fatima', 'Haddad', 'example.ae'],
  ['Liam', 'Gallagher', 'greenfield.example.ie'],
  ['Sofia', 'Rossi', 'example.it'],
  ['Noah', 'Fischer', 'buildkite.example.com'],
  ['Olga', 'Ivanova', 'example.ru'],
  ['Ethan', 'Brooks', 'acme.test'],
  ['Grace', 'Kim', 'seoul-design.example.kr'],
];

const SERVICES = [
  ['Build Bot', 'ci-noreply@builds.example.com'],
  ['Calendar', 'calendar-notification@example.com'],
  ['Travel Desk', 'bookings@fly.example.net'],
  ['Northwind Billing', 'billing@northwind.example.com'],
  ['Newsletter Weekly', 'digest@news.example.org'],
];

const SPAMMERS = [
  ['Prize Department', 'winner@lottery-claims.example.biz'],
  ['Crypto Insider', 'alerts@moon-profits.example.info'],
  ['Pharmacy Deals', 'offers@cheap-meds.example.shop'],
];

const TOPICS = [
  'Quarterly review slides',
  'Lunch on Thursday?',
  'Café meeting — Thursday 10:00',
  'Résumé for the design role',
  'Überweisung bestätigt',
  '出張の件について',
  'Budget for Q3',
  'Your build #4821 passed',
  'Flight confirmation: LIS → CPH',
  'Invoice 2024-031',
  'Design review notes',
  'Offsite agenda 🗓️',
  'Can you take a look at this PR?',
  'Contract draft v2',
  'Welcome to the team!',
  'Weekend plans 🌞',
  'Re-scheduling our 1:1',
  'Photos from the trip',
  'Your weekly digest',
  'Server maintenance window',
  'Feedback on the proposal',
  'Kickoff: Project Aurora',
  'Ideas for the launch',
  'Receipt for your order #88231',
  'Спасибо за встречу',
  'Reminder: timesheets due Friday',
  'Hiring plan — headcount',
  'Notes from today’s stand-up',
];

const SPAM_TOPICS = [
  'YOU HAVE WON $1,000,000!!!',
  'Final notice: claim your reward',
  'Doctors hate this one trick',
  '💰 Double your crypto today 💰',
];

const PARAGRAPHS = [
  'Thanks for sending this over so quickly. I went through the first half this morning and it reads well; the numbers in section two still need a second pair of eyes.',
  'Could we move the meeting to Thursday afternoon? Wednesday is packed with interviews and I would rather give this the time it deserves.',
  'I have attached the latest version. The main changes are in the summary and the timeline, everything else is mostly wording.',
  'Quick update: the vendor confirmed the delivery date, so we are back on track for the end of the month.',
  'Let me know if anything is unclear. Happy to jump on a call, I am free most of tomorrow except between 2 and 3.',
  'The team agreed to keep the current scope and revisit the optional features after the first release.',
  'As discussed, I will prepare the draft and share it with everyone by Friday. Please add your comments directly in the document.',
  'The build finished in 12m 41s. All 1,284 tests passed and the coverage report is available for download.',
  'Your booking is confirmed. Please arrive at the airport at least two hours before departure and keep this e-mail for your records.',
  'We noticed a sign-in from a new device. If this was you, there is nothing else to do.',
  'Attached is the invoice for last month. Payment is due within 30 days of the invoice date.',
  'I really enjoyed our conversation last week and would love to continue it over coffee when you are around.',
];

const FOREIGN = [
  'Vielen Dank für die schnelle Rückmeldung! Die Änderungen sehen gut aus, nur die Übersicht auf Seite 3 müssen wir noch anpassen.',
  'Merci beaucoup pour votre aide. Nous nous retrouvons au café à côté de la gare à 10 h ?',
  'ご連絡ありがとうございます。来週の打ち合わせは火曜日の午後でいかがでしょうか。',
  'Большое спасибо! Документы отправлю завтра утром.',
  '¡Muchas gracias! Nos vemos el jueves en la oficina de Málaga.',
  'Dziękuję za wiadomość, odpowiem szczegółowo jutro.',
  'شكراً جزيلاً على المساعدة، سأرسل الملف غداً.',
  'Thanks! 🙌 See you at the offsite 🚀',
];

const MARKUP = [
  'Please read the <b>highlighted</b> section before the meeting, especially the part about <i>pricing</i>.',
  '<p>This message was converted from HTML.</p><br>Some clients leave tags like these behind.',
  'Forwarded by Amelia Hart <amelia.hart@northwind.example.com> on behalf of the whole team.',
  'Remember: if the queue length is < 10 we scale down, and if it is > 50 we page the on-call.',
  '<div style="color:#888">Sent from my phone</div>',
];

const LINKS = [
  (n) => `The draft is here: https://docs.example.com/d/${n}/edit`,
  (n) => `Slides: www.example.org/slides/${n} (the old ones are still at http://archive.example.net/${n}).`,
  (n) => `Track the delivery at HTTPS://track.example.com/?id=${n}&lang=en.`,
  (n) => `More details on WWW.EXAMPLE.COM/events/${n}, or reply to this e-mail.`,
  (n) => `Join the call: https://meet.example.com/abc-${n}-xyz`,
];

const SPAM_BODIES = [
  'CONGRATULATIONS!!! You have been selected. Click http://claim.example.biz/now to receive your prize. Act fast, offer ends TODAY.',
  'Dear friend, I am a prince with a business proposal. Kindly reply with your bank details. www.trust-me.example.info',
];

module.exports = { PEOPLE, SERVICES, SPAMMERS, TOPICS, SPAM_TOPICS, PARAGRAPHS, FOREIGN, MARKUP, LINKS, SPAM_BODIES };
