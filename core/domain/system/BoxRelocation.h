#pragma once

#include <QString>

namespace tovira::system {

// Moves the local mail store from the place an earlier version kept it (the documents directory) to
// the program's data directory, once, before the store opens. The box moves whole: its data file and
// an interrupted compaction's file go together, and the old lock file is removed afterwards.
//
// Nothing is ever overwritten: when the data directory already holds a box, that one is used and
// the old one is left where it is. Files that are not regular files (symbolic links among them) are
// refused and left alone. A box another process holds open (its lock is taken) is not moved. Within
// one file system the files are renamed; across file systems they are copied, synced, and only then
// is the old copy removed.
class BoxRelocation
{
public:
    enum class Outcome {
        NothingToMove, // no box at the old place, or both places are the same
        Moved,
        NewPlaceTaken, // a box already lies at the new place; the old one stays
        InUse,         // another process has the old box open
        Refused,       // a file of the old box is not a regular file
        Failed,        // an error while moving; everything is back where it was
    };

    Outcome outcome = Outcome::NothingToMove;
    // The directory the store opens this run: the new place, except when the old box is still in use
    // or could not be moved, so that the mail stays visible and the move is tried again next start.
    QString directory;
    // What happened, for the diagnostic output; empty when there was nothing to move.
    QString message;

    static BoxRelocation run(const QString &oldDirectory, const QString &newDirectory, const QString &boxName);
};

} // namespace tovira::system
