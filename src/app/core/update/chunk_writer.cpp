/*
 * Passes a download's chunks through one locked queue to a writer thread that writes and hashes
 * them in order, while a second thread syncs the growing file. The caller fills a buffer, puts it,
 * and ends with a finish that joins both threads; emptied buffers come back for reuse. One mutex
 * guards the queue, the spare buffers, the byte counts and the two flags, and a failure in either
 * thread stops the other and the caller.
 */
#include "app/core/update/chunk_writer.h"

#include <exception>
#include <utility>

namespace app::core::updater {

ChunkWriter::ChunkWriter(safe_file::Held& file) : file_(file), thread_([this] { run(); })
{
    // The destructor does not run when a constructor throws, and destroying a joinable thread ends
    // the program, so the writer already running is joined first.
    try {
        flusher_ = std::thread([this] { flush_while_written(); });
    } catch (...) {
        finish();
        throw;
    }
}

ChunkWriter::~ChunkWriter()
{
    {
        const std::lock_guard lock(mutex_);
        queue_.clear();
    }
    finish();
}

QByteArray ChunkWriter::buffer()
{
    const std::lock_guard lock(mutex_);
    if (spare_.empty()) {
        QByteArray fresh;
        fresh.reserve(CHUNK);
        return fresh;
    }
    QByteArray b = std::move(spare_.back());
    spare_.pop_back();
    return b;
}

bool ChunkWriter::put(QByteArray&& chunk)
{
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return queue_.size() < QUEUED || failed_; });
    if (failed_)
        return false;
    queue_.push_back(std::move(chunk));
    work_.notify_one();
    return true;
}

bool ChunkWriter::finish()
{
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        work_.notify_one();
        grown_.notify_one();
    }
    if (thread_.joinable())
        thread_.join();
    if (flusher_.joinable())
        flusher_.join();
    return !failed_;
}

void ChunkWriter::run()
{
    qint64 written = 0;
    qint64 behind = 0;
    for (;;) {
        QByteArray chunk;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [this] { return !queue_.empty() || ended_ || failed_; });
            // An end alone does not stop the loop while chunks wait: they are drained first. A
            // failure leaves at once.
            if (queue_.empty() || failed_)
                return;
            chunk = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            file_.write(chunk.constData(), chunk.size());
        } catch (const std::exception&) {
            fail();
            return;
        }
        hash_.add(chunk.constData(), size_t(chunk.size()));
        written += chunk.size();
        if (written - behind >= WRITE_BEHIND) {
            file_.write_behind();
            behind = written;
        }
        chunk.resize(0);
        const std::lock_guard lock(mutex_);
        spare_.push_back(std::move(chunk));
        room_.notify_one();
        written_ = written;
        if (written_ - flushed_ >= WRITE_BEHIND)
            grown_.notify_one();
    }
}

void ChunkWriter::flush_while_written()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        grown_.wait(lock, [this] { return ended_ || failed_ || written_ - flushed_ >= WRITE_BEHIND; });
        if (ended_ || failed_)
            return;
        // Taken before the sync, which may miss bytes written during it. With 8 MiB here and 18
        // MiB when it ends, flushed_ becomes 8 MiB and the 10 MiB left start the next flush at
        // once.
        const qint64 upto = written_;
        lock.unlock();
        try {
            file_.sync_data();
        } catch (const std::exception&) {
            fail();
            return;
        }
        lock.lock();
        flushed_ = upto;
    }
}

void ChunkWriter::fail()
{
    const std::lock_guard lock(mutex_);
    failed_ = true;
    queue_.clear();
    room_.notify_all();
    work_.notify_one();
    grown_.notify_one();
}

}  // namespace app::core::updater
