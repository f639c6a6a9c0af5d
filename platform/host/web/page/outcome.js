// How a run went and which diskettes the page offers, worked out from the
// machine's report itself (vorka_report), so that a wrong set is never called
// complete whatever the exit status: a diskette never written or skipped, one
// that got the writes of two disks, one a copy to failed.

const numberWords = ['no', 'one', 'two', 'three', 'four', 'five', 'six'];

// How the run ended, before what the report says of the diskettes.
const endings = {
  0: 'The diskettes are not complete.',
  1: 'The build stopped on a failed copy; the diskettes are not complete.',
  3: 'Key input ended before the program finished; the diskettes are not complete.',
  4: 'The run was aborted at a disk error; the diskettes are not complete.',
  5: 'The build ran to its end, but the diskettes are not complete.',
  130: 'The run was stopped with the break key (Ctrl-C); the diskettes are not complete.',
};

// "disk 2 of 3", "disks 2 and 3 of 3": the disks whose writes it got.
function disksText(disks, set) {
  if (disks.length === 1) return `disk ${disks[0]} of ${set}`;
  return `disks ${disks.slice(0, -1).join(', ')} and ${disks[disks.length - 1]} of ${set}`;
}

// The state of diskette `index` of `diskettes` ({name, path}, in the order of
// drive A:'s list): {offered, label, problems}. `report` is vorka_report's;
// `entry` the entry of the list in the drive; `status` the exit status, null
// while the machine runs. `problems` are the report's own lines for it.
export function disketteState(index, diskettes, report, entry, status) {
  const diskette = diskettes[index];
  const record = report.diskettes.find(candidate => candidate.name === diskette.path);
  const ended = status !== null;
  const inDrive = entry === index;
  const state = (offered, what, problems = []) => ({offered, label: `${diskette.name}: ${what}`, problems});

  if (!record || !record.written) {
    if (ended || (record && (record.inserted || record.skipped) && !inDrive)) {
      return state(false, 'not written', record ? [record.line, ...record.warnings] : []);
    }
    return state(false, inDrive ? 'in the drive' : 'not in the drive yet');
  }
  if (inDrive && !ended) return state(false, 'in the drive');
  const holds = `${disksText(record.disks, report.set)}, ${record.files} ${record.files === 1 ? 'file' : 'files'}`;
  const failure = report.messages.find(message => message.startsWith(`A: ${diskette.path}:`));
  if (failure) return state(false, `${holds}, incomplete: a copy to it failed`);
  if (record.disks.length > 1) return state(false, `${holds}, the files of more than one disk`, record.warnings);
  if (!record.readable) return state(false, 'cannot be read', [record.line]);
  // A run stopped early may have stopped in the middle of this one.
  if (inDrive && status !== 0 && status !== 5) return state(false, `${holds}, may be incomplete: the run ended while it was in the drive`);
  return state(true, holds);
}

export function disketteStates(diskettes, report, entry, status) {
  return diskettes.map((_, index) => disketteState(index, diskettes, report, entry, status));
}

// The headline once the run has ended: {complete, headline, reasons}, the
// reasons in the report's words. Complete only after status 0 with every
// diskette written, each with one disk's files, and nothing reported.
export function outcomeOf(diskettes, report, entry, status) {
  const states = disketteStates(diskettes, report, entry, status);
  const complete = status === 0 && states.length > 0 && states.every(state => state.offered) &&
                   report.messages.length === 0;
  if (complete) {
    return {complete, headline: `The ${numberWords[states.length] ?? states.length} diskettes are complete.`, reasons: []};
  }
  const headline = endings[status] ?? `The builder ended with status ${status}; the diskettes are not complete.`;
  return {complete, headline, reasons: [...report.messages, ...states.flatMap(state => state.problems)]};
}
