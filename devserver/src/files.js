'use strict';
// Small but genuine attachment files: each one opens in the program its type names. They are built once
// per (kind, variant) and cached, so a mailbox of any size costs only a few dozen of them.

const zlib = require('node:zlib');

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(buf) {
  let c = 0xffffffff;
  for (let i = 0; i < buf.length; i++) c = CRC_TABLE[(c ^ buf[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// --- ZIP (the container of the Office formats) -----------------------------------------------------

function zip(entries) {
  const DOS_TIME = 0;
  const DOS_DATE = ((2024 - 1980) << 9) | (1 << 5) | 1;
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, content] of entries) {
    const data = Buffer.isBuffer(content) ? content : Buffer.from(content, 'utf8');
    const packed = zlib.deflateRawSync(data);
    const nameBuf = Buffer.from(name, 'utf8');
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6); // names are UTF-8
    local.writeUInt16LE(8, 8); // deflate
    local.writeUInt16LE(DOS_TIME, 10);
    local.writeUInt16LE(DOS_DATE, 12);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(packed.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBuf.length, 26);
    local.writeUInt16LE(0, 28);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt16LE(8, 10);
    central.writeUInt16LE(DOS_TIME, 12);
    central.writeUInt16LE(DOS_DATE, 14);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(packed.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBuf.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBuf, packed);
    centrals.push(central, nameBuf);
    offset += local.length + nameBuf.length + packed.length;
  }
  const centralDir = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(centralDir.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, centralDir, end]);
}

const xmlEscape = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
const XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const NS_PKG_RELS = 'http://schemas.openxmlformats.org/package/2006/relationships';
const NS_DOC_RELS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const NS_A = 'http://schemas.openxmlformats.org/drawingml/2006/main';
const NS_P = 'http://schemas.openxmlformats.org/presentationml/2006/main';
const OFFICE = 'application/vnd.openxmlformats-officedocument';

function contentTypes(overrides) {
  return `${XML}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">` +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/>' +
    overrides.map(([part, type]) => `<Override PartName="${part}" ContentType="${type}"/>`).join('') + '</Types>';
}

function rels(list) {
  return `${XML}<Relationships xmlns="${NS_PKG_RELS}">` +
    list.map(([id, type, target]) => `<Relationship Id="${id}" Type="${NS_DOC_RELS}/${type}" Target="${target}"/>`).join('') +
    '</Relationships>';
}

function docx(title, paragraphs) {
  const p = (text, bold) => `<w:p><w:r>${bold ? '<w:rPr><w:b/></w:rPr>' : ''}<w:t xml:space="preserve">${xmlEscape(text)}</w:t></w:r></w:p>`;
  const body = p(title, true) + paragraphs.map((t) => p(t)).join('');
  return zip([
    ['[Content_Types].xml', contentTypes([['/word/document.xml', `${OFFICE}.wordprocessingml.document.main+xml`]])],
    ['_rels/.rels', rels([['rId1', 'officeDocument', 'word/document.xml']])],
    ['word/document.xml', `${XML}<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${body}</w:body></w:document>`],
  ]);
}

function xlsx(rows) {
  const col = (i) => String.fromCharCode(65 + i);
  const cell = (v, r, c) => typeof v === 'number'
    ? `<c r="${col(c)}${r}"><v>${v}</v></c>`
    : `<c r="${col(c)}${r}" t="inlineStr"><is><t>${xmlEscape(v)}</t></is></c>`;
  const data = rows.map((row, r) => `<row r="${r + 1}">${row.map((v, c) => cell(v, r + 1, c)).join('')}</row>`).join('');
  return zip([
    ['[Content_Types].xml', contentTypes([
      ['/xl/workbook.xml', `${OFFICE}.spreadsheetml.sheet.main+xml`],
      ['/xl/worksheets/sheet1.xml', `${OFFICE}.spreadsheetml.worksheet+xml`],
    ])],
    ['_rels/.rels', rels([['rId1', 'officeDocument', 'xl/workbook.xml']])],
    ['xl/workbook.xml', `${XML}<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="${NS_DOC_RELS}"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>`],
    ['xl/_rels/workbook.xml.rels', rels([['rId1', 'worksheet', 'worksheets/sheet1.xml']])],
    ['xl/worksheets/sheet1.xml', `${XML}<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>${data}</sheetData></worksheet>`],
  ]);
}

function pptx(title, subtitle) {
  const spTree = (shapes) => '<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>' +
    '<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/><a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>' +
    shapes + '</p:spTree>';
  const textBox = (id, y, text, size) => `<p:sp><p:nvSpPr><p:cNvPr id="${id}" name="Text ${id}"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>` +
    `<p:spPr><a:xfrm><a:off x="838200" y="${y}"/><a:ext cx="10515600" cy="1325563"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>` +
    `<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" sz="${size}"/><a:t>${xmlEscape(text)}</a:t></a:r></a:p></p:txBody></p:sp>`;
  const colors = ['dk1', 'lt1', 'dk2', 'lt2', 'accent1', 'accent2', 'accent3', 'accent4', 'accent5', 'accent6', 'hlink', 'folHlink'];
  const rgb = ['000000', 'FFFFFF', '1F2A44', 'E7E6E6', '4472C4', 'ED7D31', 'A5A5A5', 'FFC000', '5B9BD5', '70AD47', '0563C1', '954F72'];
  const solid = '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>';
  const theme = `${XML}<a:theme xmlns:a="${NS_A}" name="Plain"><a:themeElements>` +
    `<a:clrScheme name="Plain">${colors.map((c, i) => `<a:${c}><a:srgbClr val="${rgb[i]}"/></a:${c}>`).join('')}</a:clrScheme>` +
    '<a:fontScheme name="Plain"><a:majorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>' +
    '<a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme>' +
    `<a:fmtScheme name="Plain"><a:fillStyleLst>${solid.repeat(3)}</a:fillStyleLst>` +
    `<a:lnStyleLst>${`<a:ln w="6350">${solid}</a:ln>`.repeat(3)}</a:lnStyleLst>` +
    `<a:effectStyleLst>${'<a:effectStyle><a:effectLst/></a:effectStyle>'.repeat(3)}</a:effectStyleLst>` +
    `<a:bgFillStyleLst>${solid.repeat(3)}</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>`;
  const clrMap = 'bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"';
  const ns = `xmlns:a="${NS_A}" xmlns:r="${NS_DOC_RELS}" xmlns:p="${NS_P}"`;
  return zip([
    ['[Content_Types].xml', contentTypes([
      ['/ppt/presentation.xml', `${OFFICE}.presentationml.presentation.main+xml`],
      ['/ppt/slideMasters/slideMaster1.xml', `${OFFICE}.presentationml.slideMaster+xml`],
      ['/ppt/slideLayouts/slideLayout1.xml', `${OFFICE}.presentationml.slideLayout+xml`],
      ['/ppt/slides/slide1.xml', `${OFFICE}.presentationml.slide+xml`],
      ['/ppt/theme/theme1.xml', `${OFFICE}.theme+xml`],
    ])],
    ['_rels/.rels', rels([['rId1', 'officeDocument', 'ppt/presentation.xml']])],
    ['ppt/presentation.xml', `${XML}<p:presentation ${ns}><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>` +
      '<p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst><p:sldSz cx="12192000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>'],
    ['ppt/_rels/presentation.xml.rels', rels([
      ['rId1', 'slideMaster', 'slideMasters/slideMaster1.xml'],
      ['rId2', 'slide', 'slides/slide1.xml'],
      ['rId3', 'theme', 'theme/theme1.xml'],
    ])],
    ['ppt/slideMasters/slideMaster1.xml', `${XML}<p:sldMaster ${ns}><p:cSld>${spTree('')}</p:cSld><p:clrMap ${clrMap}/>` +
      '<p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst></p:sldMaster>'],
    ['ppt/slideMasters/_rels/slideMaster1.xml.rels', rels([
      ['rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml'],
      ['rId2', 'theme', '../theme/theme1.xml'],
    ])],
    ['ppt/slideLayouts/slideLayout1.xml', `${XML}<p:sldLayout ${ns} type="blank"><p:cSld name="Blank">${spTree('')}</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>`],
    ['ppt/slideLayouts/_rels/slideLayout1.xml.rels', rels([['rId1', 'slideMaster', '../slideMasters/slideMaster1.xml']])],
    ['ppt/slides/slide1.xml', `${XML}<p:sld ${ns}><p:cSld>${spTree(textBox(2, 1500000, title, 4400) + textBox(3, 3200000, subtitle, 2400))}</p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>`],
    ['ppt/slides/_rels/slide1.xml.rels', rels([['rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml']])],
    ['ppt/theme/theme1.xml', theme],
  ]);
}

// --- PNG -------------------------------------------------------------------------------------------

function pngChunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// A width x height RGB image: a diagonal gradient from one colour to another with a light disc in it.
function png(width, height, [r1, g1, b1], [r2, g2, b2]) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 3 + 1);
    raw[row] = 0; // filter: none
    for (let x = 0; x < width; x++) {
      const t = (x / width + y / height) / 2;
      const dx = x - width * 0.62;
      const dy = y - height * 0.4;
      const disc = dx * dx + dy * dy < (Math.min(width, height) * 0.22) ** 2;
      const px = row + 1 + x * 3;
      raw[px] = disc ? 250 : Math.round(r1 + (r2 - r1) * t);
      raw[px + 1] = disc ? 245 : Math.round(g1 + (g2 - g1) * t);
      raw[px + 2] = disc ? 230 : Math.round(b1 + (b2 - b1) * t);
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // colour type: RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', ihdr),
    pngChunk('IDAT', zlib.deflateSync(raw)),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

// --- PDF -------------------------------------------------------------------------------------------

const pdfString = (s) => `(${String(s).replace(/[^\x20-\x7e]/g, '?').replace(/([\\()])/g, '\\$1')})`;

// A one-page PDF with text lines; `image` ({width, height, pixels}) adds a grey-scale picture below them.
function pdf(lines, image) {
  const text = ['BT', '/F1 20 Tf', '72 720 Td', '24 TL'];
  lines.forEach((line, i) => {
    if (i === 1) text.push('/F1 12 Tf', '18 TL');
    text.push(`${pdfString(line)} '`);
  });
  text.push('ET');
  if (image) text.push('q', '468 0 0 400 72 200 cm', '/Im1 Do', 'Q');
  const content = Buffer.from(text.join('\n'), 'latin1');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >>${image ? ' /XObject << /Im1 6 0 R >>' : ''} >> /Contents 5 0 R >>`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    [`<< /Length ${content.length} >>`, content],
  ];
  if (image) {
    objects.push([`<< /Type /XObject /Subtype /Image /Width ${image.width} /Height ${image.height} /ColorSpace /DeviceGray /BitsPerComponent 8 /Length ${image.pixels.length} >>`, image.pixels]);
  }
  const parts = [Buffer.from('%PDF-1.4\n%\xe2\xe3\xcf\xd3\n', 'latin1')];
  let length = parts[0].length;
  const offsets = [];
  const push = (buf) => { parts.push(buf); length += buf.length; };
  objects.forEach((obj, i) => {
    offsets.push(length);
    if (Array.isArray(obj)) {
      push(Buffer.from(`${i + 1} 0 obj\n${obj[0]}\nstream\n`, 'latin1'));
      push(obj[1]);
      push(Buffer.from('\nendstream\nendobj\n', 'latin1'));
    } else {
      push(Buffer.from(`${i + 1} 0 obj\n${obj}\nendobj\n`, 'latin1'));
    }
  });
  const xref = [`xref\n0 ${objects.length + 1}\n`, '0000000000 65535 f \n', ...offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`)];
  push(Buffer.from(`${xref.join('')}trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${length}\n%%EOF\n`, 'latin1'));
  return Buffer.concat(parts);
}

// Deterministic grain for the "scanned" picture.
function noise(width, height, seed) {
  const out = Buffer.alloc(width * height);
  let s = seed >>> 0;
  for (let i = 0; i < out.length; i++) {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    const y = Math.floor(i / width);
    out[i] = 200 + ((s >>> 24) % 40) - ((y % 40) < 3 ? 120 : 0);
  }
  return out;
}

function ics(summary, day) {
  const stamp = `2024${String(1 + (day % 12)).padStart(2, '0')}${String(1 + (day % 27)).padStart(2, '0')}`;
  return Buffer.from([
    'BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Tovira//devserver//EN', 'METHOD:REQUEST', 'BEGIN:VEVENT',
    `UID:${stamp}-${day}@devserver.tovira.test`, `DTSTAMP:${stamp}T090000Z`, `DTSTART:${stamp}T140000Z`,
    `DTEND:${stamp}T150000Z`, `SUMMARY:${summary}`, 'LOCATION:Room 4.12 / Café corner', 'END:VEVENT', 'END:VCALENDAR', '',
  ].join('\r\n'), 'utf8');
}

// --- The catalogue ---------------------------------------------------------------------------------

const PALETTE = [[38, 70, 83], [42, 157, 143], [233, 196, 106], [244, 162, 97], [231, 111, 81], [69, 123, 157], [29, 53, 87], [168, 218, 220]];
const QUARTERS = ['Q1', 'Q2', 'Q3', 'Q4'];

const KINDS = {
  pdf: {
    mimeType: 'application/pdf',
    names: ['invoice-2024-031.pdf', 'boarding-pass.pdf', 'contract-draft.pdf', 'Rechnung-Müller.pdf'],
    build: (v, name) => pdf([name.replace(/\.pdf$/, ''), 'Generated by the Tovira development server.', `Reference DV-${1000 + v * 37}`, 'Total due: 1,240.00 EUR']),
  },
  scan: {
    mimeType: 'application/pdf',
    names: ['scanned-agreement.pdf'],
    variants: 1,
    build: (v, name) => pdf([name, 'Scanned page 1 of 1'], { width: 1100, height: 1000, pixels: noise(1100, 1000, 7 + v) }),
  },
  docx: {
    mimeType: `${OFFICE}.wordprocessingml.document`,
    names: ['meeting-notes.docx', 'proposal-v2.docx', 'cover-letter.docx'],
    build: (v, name) => docx(name.replace(/\.docx$/, ''), ['Agenda: roadmap, hiring, budget.', `Action items for week ${10 + v}.`, 'Nächste Schritte: Überprüfung am Freitag.']),
  },
  xlsx: {
    mimeType: `${OFFICE}.spreadsheetml.sheet`,
    names: ['budget.xlsx', 'expenses-march.xlsx', 'headcount.xlsx'],
    build: (v) => xlsx([['Item', 'Amount', 'Quarter'], ...Array.from({ length: 6 + v }, (_, i) => [`Line ${i + 1}`, 100 * (i + 1) + v, QUARTERS[(i + v) % 4]])]),
  },
  pptx: {
    mimeType: `${OFFICE}.presentationml.presentation`,
    names: ['quarterly-review.pptx', 'launch-plan.pptx'],
    build: (v, name) => pptx(name.replace(/\.pptx$/, '').replace(/-/g, ' '), `Variant ${v + 1}, prepared for the team`),
  },
  png: {
    mimeType: 'image/png',
    names: ['screenshot.png', 'diagram.png', 'photo-café.png', 'logo-draft.png'],
    build: (v) => png(96 + 16 * v, 64 + 8 * v, PALETTE[v % 8], PALETTE[(v + 3) % 8]),
  },
  ics: {
    mimeType: 'text/calendar',
    names: ['invite.ics', 'standup.ics'],
    build: (v, name) => ics(name === 'invite.ics' ? 'Project kick-off' : 'Daily stand-up', v),
  },
  zip: {
    mimeType: 'application/zip',
    names: ['photos.zip', 'export.zip'],
    build: (v) => zip([['photo-1.png', png(64, 48, PALETTE[v % 8], PALETTE[(v + 1) % 8])], ['photo-2.png', png(48, 64, PALETTE[(v + 2) % 8], PALETTE[(v + 5) % 8])], ['README.txt', 'Two photos from the trip.\n']]),
  },
};

const VARIANTS = 4;
const cache = new Map();

// {filename, mimeType, data: Buffer} for a kind and a variant number (any integer).
function file(kind, variant) {
  const kindOf = KINDS[kind];
  if (!kindOf) throw new Error(`unknown attachment kind ${kind}`);
  const v = Math.abs(variant) % (kindOf.variants ?? VARIANTS);
  const key = `${kind}:${v}`;
  if (!cache.has(key)) {
    const filename = kindOf.names[v % kindOf.names.length];
    cache.set(key, { filename, mimeType: kindOf.mimeType, data: kindOf.build(v, filename) });
  }
  return cache.get(key);
}

module.exports = { file, KINDS: Object.keys(KINDS), crc32, zip, png, pdf };
