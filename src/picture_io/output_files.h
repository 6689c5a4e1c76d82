#pragma once

#include "core/result.h"

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The files one action writes, all or none. Names are bytes, used exactly as
// given (any name the system accepts works, and messages name the file as the
// user did).
//
// Where a file goes depends on what the name is now:
// - nothing, or a regular file: the content goes to a new hidden file beside
//   it, which replaces it by a rename only once everything is written, so a
//   failed or interrupted write leaves the old file exactly as it was. The new
//   file keeps the old one's permission bits (less set-user-ID and
//   set-group-ID) and, where the process may, its owner and group. Like every
//   editor that saves this way, it breaks hard links to the old file.
// - a symbolic link: followed where the kernel follows it for this process,
//   to the file it names (which may not exist yet); the link itself stays as
//   it was. Where the kernel would not follow it (another user's link in a
//   sticky, world-writable folder such as /tmp, with fs.protected_symlinks
//   on) the write fails as the kernel fails it, "Permission denied", and
//   nothing changes. The kernel itself walks every name first; the writer
//   only writes where what the kernel reached is.
// - one of the process's open descriptors (/dev/stdout, /dev/stderr,
//   /dev/fd/N, /proc/self/fd/N, or a link to one): written through that
//   descriptor, as standard output is written, at its offset or at the end
//   where it was opened for appending; the file behind it is never replaced.
// - a device or a FIFO (/dev/null, a named pipe): written straight into, as
//   compilers do with -o /dev/null; such a file is never removed or replaced.
// - a folder or a socket: refused.
class OutputFiles
{
public:
    // Whether each new file is forced to the disk before it replaces the old
    // one. The windows' saves are, as editors save, so that a crash of the
    // whole system just after a save cannot leave an empty file where the
    // user's was. dotwright-cli's are not, as compilers and linkers write
    // theirs: a build makes its outputs again from their sources, and forcing
    // each to the disk cost a third of a small picture's conversion.
    enum class DiskSync { Synced, Unsynced };

    explicit OutputFiles(DiskSync sync = DiskSync::Synced) : m_sync(sync) {}
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;
    // Removes every temporary file that a failed or abandoned action left.
    ~OutputFiles();

    // A file to write: its name and its whole content.
    void add(std::string path, std::string content);
    bool isEmpty() const { return m_files.empty(); }

    // Writes every regular file's content to its temporary file. Fails naming
    // the file as it was given: "x.inc: cannot write: Permission denied".
    Result<void> prepare();
    // Writes the descriptors, devices and FIFOs, then puts the regular files
    // in place. The streams go first because what went into them cannot be
    // called back, while the prepared files can still be dropped when one
    // fails. Should putting one file in place fail, those already replaced
    // get their earlier content back.
    Result<void> commit();

    // What a target is to the writer: a file to make or replace, a device or
    // FIFO to open and write into, or a descriptor of the process.
    enum class Kind { File, Stream, Descriptor };

private:
    struct Entry
    {
        std::string path; // as given
        std::string content;
        Kind kind = Kind::File;
        // File: the folder that holds the target, as the kernel reached it
        // (a descriptor of ours, -1 until found), and the target's name there.
        int folder = -1;
        std::string name;
        // Stream: the device or FIFO found, to be sure that the file opened
        // for writing is that one, and whether it is a regular file that
        // another process has open (emptied first, as the shell's > does).
        // Descriptor: the descriptor.
        dev_t device = 0;
        ino_t inode = 0;
        bool truncate = false;
        int descriptor = -1;
        std::string temporary; // names in `folder`
        std::string backup;    // a second name of the target's earlier content
        int temporarySlot = -1;
        int backupSlot = -1;
        bool existed = false;
        bool replaced = false;
    };

    Result<void> prepareEntry(Entry& entry);
    void rollBack();
    void removeLeftovers();

    DiskSync m_sync;
    std::vector<Entry> m_files;
};

// What an output's name leads to, found as the writer finds it, for the checks
// made before anything is written: whether two names are one file (through
// links, "..", a linked folder or a descriptor), and whether a name is a file
// to make or a stream to write into.
class OutputTarget
{
public:
    // Unknown (never the same as another) where the name cannot be followed;
    // writing to it then fails with the reason.
    static OutputTarget of(const std::string& path);
    // The process's descriptor, as "-" names standard output.
    static OutputTarget ofDescriptor(int descriptor);

    // Written into rather than replaced: a descriptor, a device or a FIFO.
    bool isStream() const { return m_known && m_stream; }
    // The process's descriptor that it names, or -1.
    int descriptor() const { return m_descriptor; }
    // Whether writing both would lose what one of them wrote: the same
    // descriptor, or the same file unless it is a character device, which
    // takes any number of writes (/dev/null, a terminal).
    bool clashesWith(const OutputTarget& other) const;

private:
    bool m_known = false;
    bool m_stream = false;
    bool m_characterDevice = false;
    int m_descriptor = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::string m_name; // a file yet to be made: its name in the folder above
};

// One file, whole or nothing, by the rules above (the windows' saves).
Result<void> writeFileAtomically(const std::string& path, std::string_view content);

// Sets up what keeps an interrupted write from leaving anything behind: every
// signal that would end the process (interrupt, hang-up, quit, terminate,
// alarms, user signals, CPU limit, faults, real-time signals ...) removes the
// temporary files of writes under way, then ends the process as that signal
// does. A signal ignored on purpose (nohup) stays ignored, and one that
// someone else already handles (a sanitizer) stays theirs. A reader that goes
// away (a closed pipe) and a file-size limit (ulimit -f) fail the write, with
// "Broken pipe" and "File too large", instead of ending the process. Called
// once by each program's main before it writes.
void installWriteCleanup();
