// The batch loop on many threads: the input cut into chunks that worker threads read and convert at
// once, while the main thread writes their lines in input order.
//
// A regular file is cut where it lies, and each worker reads its chunks from the file itself. Any
// other input (a pipe, a FIFO, a terminal, bytes in memory) is read by the main thread, as it
// comes, into memory (app/stream_bytes.h), where it is cut into chunks of the same kind: a chunk
// is cut once its bytes and a little more have come, or, when the input has nothing more for the
// moment and no chunk is in flight, with what has come.
//
// The field rules are sequential (quotes, line ends, Ctrl-Z, records counted in fields), so a
// worker cannot know where the first record of its chunk begins: it takes it to begin after the
// first line end in the chunk, and reads on past the chunk's end until the first record that
// begins at or after it. The main thread then checks each seam: where the chunk before really
// ended at a record start that the next chunk's reading also met, that reading is the true one
// from there on (a reading depends only on where it starts); where it did not (a quoted field
// across the seam, records out of step with the lines, a record that had not come whole), the
// main thread reads the records itself, one at a time, from the true record start, until its
// reading meets one that a chunk's reading met. So the results are the plain loop's, record for
// record, fault for fault.
#pragma once

#include "app/batch_run.h"

namespace tavrok {

// Lists every record of `input` from where it stands to the end of its data on worker threads
// beside the main thread, as run_batch does: a regular file from which nothing has been read
// (plan.chunked) from its descriptor's offset, any other input from its next byte. With a datum
// shift, each worker shifts through a copy of its own, and the main thread through `datum_shift`
// itself. Returns false, having read nothing, when no thread could be had.
bool run_chunks(InputFile& input, const GridCalibration& calibration, Listing& listing,
                const BatchPlan& plan, DatumShift* datum_shift, FailedRecord* failed);

}  // namespace tavrok
