// A zip archive of files stored as they are, without compression: what
// "Download all" gives. Diskette images are small and made here, so
// deflating them would save no transfer; stored entries need only a CRC-32.

const crcTable = new Uint32Array(256).map((_, byte) => {
  let crc = byte;
  for (let bit = 0; bit < 8; ++bit) crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
  return crc;
});

export function crc32(bytes) {
  let crc = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

// MS-DOS date and time, the zip format's own, of `date` in local time.
function dosDateTime(date) {
  const year = Math.min(Math.max(date.getFullYear(), 1980), 2107);
  return {
    time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
    date: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
  };
}

// The archive of `files` ({name, bytes}), each under 4 GB, as bytes.
export function storedZip(files, date = new Date()) {
  const encoder = new TextEncoder();
  const {time, date: day} = dosDateTime(date);
  const entries = files.map(file => ({name: encoder.encode(file.name), bytes: file.bytes, crc: crc32(file.bytes)}));
  const localBytes = entries.reduce((sum, entry) => sum + 30 + entry.name.length + entry.bytes.length, 0);
  const centralBytes = entries.reduce((sum, entry) => sum + 46 + entry.name.length, 0);
  const out = new Uint8Array(localBytes + centralBytes + 22);
  const view = new DataView(out.buffer);
  let at = 0;
  const u16 = value => { view.setUint16(at, value, true); at += 2; };
  const u32 = value => { view.setUint32(at, value, true); at += 4; };
  const put = bytes => { out.set(bytes, at); at += bytes.length; };
  // Version 1.0 suffices for stored entries; flag bit 11: names in UTF-8.
  const common = entry => {
    u16(10); u16(0x0800); u16(0); u16(time); u16(day);
    u32(entry.crc); u32(entry.bytes.length); u32(entry.bytes.length); u16(entry.name.length); u16(0);
  };
  for (const entry of entries) {
    entry.offset = at;
    u32(0x04034b50);
    common(entry);
    put(entry.name);
    put(entry.bytes);
  }
  const centralStart = at;
  for (const entry of entries) {
    u32(0x02014b50);
    u16(10);  // made by: MS-DOS, version 1.0
    common(entry);
    u16(0); u16(0); u16(0); u32(0); u32(entry.offset);
    put(entry.name);
  }
  const centralSize = at - centralStart;
  u32(0x06054b50);
  u16(0); u16(0); u16(entries.length); u16(entries.length);
  u32(centralSize); u32(centralStart); u16(0);
  return out;
}
