// The batch loop over a regular file, read in chunks by many threads at once.
//
// The file is cut into chunks of a fixed size, and each worker thread takes the next chunk, reads
// its records and converts them into listing lines, while the main thread writes the chunks' lines
// in input order. The field rules are sequential (quotes, line ends, Ctrl-Z, records counted in
// fields), so a worker cannot know where the first record of its chunk begins: it takes it to
// begin after the first line end in the chunk, and reads on past the chunk's end until the record
// that begins at or after the next chunk's start. The main thread then checks each seam: where the
// chunk before really ended at a record start that the next chunk's reading also met, that reading
// is the true one from there on (a reading depends only on where it starts); where it did not (a
// quoted field across the seam, records out of step with the lines), the main thread reads the
// records itself, one at a time, from the true record start, until its reading meets one that a
// chunk's reading met. So the results are the plain loop's, record for record, fault for fault.
#pragma once

#include "app/batch_run.h"

namespace tavrok {

// Lists every record of `input`, a regular file from which nothing has been read yet, from its
// descriptor's offset to the end of its data, on worker threads beside the main thread (as many as
// plan.threads from 2 to 7, one in eight fewer from 8 on), as run_batch does.
// With a datum shift, each worker shifts through a copy of its own, and the main thread through
// `datum_shift` itself. Returns false, having read nothing, when no thread could be had.
bool run_file_chunks(InputFile& input, const GridCalibration& calibration, Listing& listing,
                     const BatchPlan& plan, DatumShift* datum_shift);

}  // namespace tavrok
