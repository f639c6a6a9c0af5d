// The machine's media in the page: the CD (an ISO image read in slices, or a
// folder's files, read where they lie) and the diskettes (blank images made
// here, or the user's), placed in the machine's file system under /media.

const isoBlockBytes = 2048;
const descriptorOffset = 16 * isoBlockBytes;
const sliceBytes = 64 * 1024;
const ioError = 29;  // EIO in the machine's C library

// The diskette sizes in KB the PC takes, with the names they are sold by: not
// 160 and 320 KB, which never pass the program's diskette test.
export const disketteSizes = new Map([
  [180, '180 KB'], [360, '360 KB'], [720, '720 KB'], [1200, '1.2 MB'], [1440, '1.44 MB'],
  [2880, '2.88 MB'],
]);

// A name the machine's command line can hold as part of one argument: no
// path, no list separators, no line ends (arguments are lines), not too long.
function safeName(name) {
  const cleaned = name.replace(/[/\\,:\x00-\x1f\x7f]/g, '_').replace(/^\.+/, '').slice(0, 100);
  return cleaned || 'medium';
}

function makeDirectories(FS, path) {
  let sofar = '';
  for (const part of path.split('/').filter(Boolean)) {
    sofar += `/${part}`;
    if (!FS.analyzePath(sofar).exists) FS.mkdir(sofar);
  }
}

export async function isIsoImage(blob) {
  const bytes = new Uint8Array(await blob.slice(descriptorOffset + 1, descriptorOffset + 6).arrayBuffer());
  return String.fromCharCode(...bytes) === 'CD001';
}

// The ISO images the machine reads, by path, each with its last slice read.
export class SlicedMedia {
  constructor() {
    this.media = new Map();
  }

  // Puts `blob` at `path` in the machine's file system: only its size is
  // there, its bytes are read from the blob when the machine asks.
  add(FS, path, blob) {
    makeDirectories(FS, path.slice(0, path.lastIndexOf('/')));
    FS.writeFile(path, new Uint8Array(0));
    const node = FS.lookupPath(path).node;
    this.media.set(path, {blob, slice: {offset: 0, bytes: new Uint8Array(0)}});
    node.usedBytes = blob.size;
    const refused = () => {
      throw new FS.ErrnoError(ioError);
    };
    node.stream_ops = Object.assign({}, node.stream_ops, {read: refused, write: refused});
  }

  // Copies `length` bytes from `offset` of the medium at `path` to the
  // machine's memory at `out`; the bytes copied, or -1.
  async read(module, path, offset, length, out) {
    const medium = this.media.get(path);
    if (!medium) return -1;
    let done = 0;
    while (done < length) {
      const at = offset + done;
      const slice = medium.slice;
      if (!(at >= slice.offset && at < slice.offset + slice.bytes.length)) {
        if (at >= medium.blob.size) break;
        const start = at - (at % sliceBytes);
        try {
          slice.bytes = new Uint8Array(await medium.blob.slice(start, start + sliceBytes).arrayBuffer());
        } catch {
          return -1;  // the file went away or can no longer be read
        }
        slice.offset = start;
        if (slice.bytes.length === 0) break;
      }
      const from = at - slice.offset;
      const count = Math.min(length - done, slice.bytes.length - from);
      module.HEAPU8.set(slice.bytes.subarray(from, from + count), out + done);
      done += count;
    }
    return done;
  }
}

// The CD folders the machine reads, by path: the page's File objects, listed
// and read in slices when the machine asks, never copied into its file
// system, where only an empty folder stands at the path.
export class FolderMedia {
  constructor() {
    this.folders = new Map();
  }

  // The folder's files, as {path, file} with paths from inside it, at `root`.
  add(FS, root, files) {
    makeDirectories(FS, root);
    const top = {directories: new Map(), files: new Map()};
    for (const {path, file} of files) {
      const parts = path.split('/');
      if (parts.some(part => part === '' || part === '.' || part === '..')) continue;
      let node = top;
      for (const part of parts.slice(0, -1)) {
        if (!node.directories.has(part)) node.directories.set(part, {directories: new Map(), files: new Map()});
        node = node.directories.get(part);
      }
      node.files.set(parts[parts.length - 1], file);
    }
    this.folders.set(root, top);
  }

  has(root) {
    return this.folders.has(root);
  }

  // The file or directory node at `path` ('' the top, names joined by '/').
  find(root, path) {
    let node = this.folders.get(root);
    if (!node || path === '') return node || null;
    const parts = path.split('/');
    for (const part of parts.slice(0, -1)) {
      node = node.directories.get(part);
      if (!node) return null;
    }
    const last = parts[parts.length - 1];
    return node.directories.get(last) || node.files.get(last) || null;
  }

  names(root, path) {
    const node = this.find(root, path);
    if (!node || node instanceof Blob) return null;
    return [...new Set([...node.directories.keys(), ...node.files.keys()])];
  }

  // kind: 0 absent, 1 a file, 2 a directory; a directory's time is that of
  // the newest file in it, the browser giving folders none.
  status(root, path) {
    const node = this.find(root, path);
    if (!node) return {kind: 0, size: 0, modified: 0};
    if (node instanceof Blob) return {kind: 1, size: node.size, modified: Math.floor(node.lastModified / 1000)};
    if (node.modified === undefined) {
      node.modified = 0;
      for (const file of node.files.values()) node.modified = Math.max(node.modified, Math.floor(file.lastModified / 1000));
      for (const name of node.directories.keys()) node.modified = Math.max(node.modified, this.status(root, path ? `${path}/${name}` : name).modified);
    }
    return {kind: 2, size: 0, modified: node.modified};
  }

  // Copies `length` bytes from `offset` of the file at `path` to the
  // machine's memory at `out`; the bytes copied, or -1.
  async read(module, root, path, offset, length, out) {
    const file = this.find(root, path);
    if (!(file instanceof Blob)) return -1;
    try {
      const bytes = new Uint8Array(await file.slice(offset, offset + length).arrayBuffer());
      module.HEAPU8.set(bytes, out);
      return bytes.length;
    } catch {
      return -1;  // the file went away or can no longer be read
    }
  }
}

// The files of an <input webkitdirectory>: its folder's name and its files.
export function folderFromInput(fileList) {
  const files = [...fileList];
  const name = files.length ? files[0].webkitRelativePath.split('/')[0] : 'CD';
  return {
    name,
    files: files.map(file => ({path: file.webkitRelativePath.split('/').slice(1).join('/'), file})),
  };
}

// A dropped folder (a FileSystemDirectoryEntry) read the same way.
export async function folderFromEntry(entry) {
  const files = [];
  const walk = async (directory, prefix) => {
    const reader = directory.createReader();
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) break;
      for (const child of batch) {
        if (child.isDirectory) {
          await walk(child, `${prefix}${child.name}/`);
        } else {
          const file = await new Promise((resolve, reject) => child.file(resolve, reject));
          files.push({path: `${prefix}${child.name}`, file});
        }
      }
    }
  };
  await walk(entry, '');
  return {name: entry.name, files};
}

// Where the SDK's source folder WORKSHOP\VORKA lies in a CD folder's files
// ({path, file}, paths from inside it), in any case as DOS finds it: '' at
// the top, 'A' or 'A/B' one or two levels below (the shallowest, then the
// first by name), null when it is not there.
export function sourceFolderIn(files) {
  const found = new Set();
  for (const {path} of files) {
    const parts = path.split('/');
    for (let depth = 0; depth <= 2 && depth + 2 < parts.length; ++depth) {
      if (parts[depth].toUpperCase() === 'WORKSHOP' && parts[depth + 1].toUpperCase() === 'VORKA') {
        found.add(parts.slice(0, depth).join('/'));
      }
    }
  }
  const byDepth = [...found].sort((a, b) => (a.split('/').length - b.split('/').length) || (a < b ? -1 : a > b ? 1 : 0));
  return found.has('') ? '' : byDepth[0] ?? null;
}

// The CD folder `cd` ({name, files}) narrowed to its subfolder `path`.
export function subfolder(cd, path) {
  const prefix = `${path}/`;
  return {
    name: path.split('/').pop(),
    files: cd.files.filter(entry => entry.path.startsWith(prefix))
      .map(entry => ({path: entry.path.slice(prefix.length), file: entry.file})),
  };
}

// Text of the machine's for the user: its paths of the media, which the page
// placed under /media, as the names of the user's files.
export function userText(text) {
  return text.replace(/\/media\/(cd|diskette-\d+)\//g, '');
}

// Where the machine finds the CD and each diskette.
export function cdPath(name) {
  return `/media/cd/${safeName(name)}`;
}

export function diskettePath(number, name) {
  return `/media/diskette-${number}/${safeName(name)}`;
}

export function prepareDiskettePath(FS, path) {
  makeDirectories(FS, path.slice(0, path.lastIndexOf('/')));
}

export function clearMedia(FS) {
  const remove = path => {
    const {node} = FS.lookupPath(path);
    if (FS.isDir(node.mode)) {
      for (const name of FS.readdir(path)) if (name !== '.' && name !== '..') remove(`${path}/${name}`);
      FS.rmdir(path);
    } else {
      FS.unlink(path);
    }
  };
  if (FS.analyzePath('/media').exists) remove('/media');
}

// The paths of the files in the machine's file system under `path`, with
// their sizes in bytes.
export function filesIn(FS, path) {
  if (!FS.analyzePath(path).exists) return [];
  const {node} = FS.lookupPath(path);
  if (!FS.isDir(node.mode)) return [[path, FS.stat(path).size]];
  return FS.readdir(path).filter(name => name !== '.' && name !== '..')
    .flatMap(name => filesIn(FS, `${path}/${name}`));
}

// Offers `bytes` to the user as the file `name`.
export function download(name, bytes) {
  const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}
