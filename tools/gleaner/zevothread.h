// One job at a time on a second thread, so that a page-collection tool can fill the file cache
// while its main thread goes on drawing. The main thread never waits for the worker: every call
// only tries the lock and answers "busy" while the worker holds it (the worker holds it for the
// whole run of a job).
//
// Use: Request, then once a frame IsDone until it answers 1, then Return if the result is wanted.
#pragma once

#include <pthread.h>

#include <cstdint>

class ZEVOTHREAD {
 public:
  explicit ZEVOTHREAD(const char* strName);
  virtual ~ZEVOTHREAD();
  ZEVOTHREAD(const ZEVOTHREAD&) = delete;
  ZEVOTHREAD& operator=(const ZEVOTHREAD&) = delete;

  // 1 when the job was handed over, 0 when the worker is busy (nothing is queued).
  int Request(int (*pfWorker)(void*), void* pArg);
  // bJustNow 0: 1 from the end of a job until the next request. Non-zero: 1 only for the first
  // call after a job ended. 0 while a job runs.
  int IsDone(long bJustNow);
  // The last job's result; -1 from a request until its job has ended, and while the worker is busy.
  int Return();

  static void* ZevoThread_Thread(void* pArg);

  // 0 prints nothing; above 0 a failed creation; above 1 the thread calls and every job's start
  // and end; above 2 construction and destruction.
  static int32_t m_DebugLevel;

  pthread_t m_hThread;  // kNoThread when there is no worker
  pthread_cond_t m_Condition;
  pthread_mutex_t m_Lock;
  int (*m_pfWorker)(void*);
  void* m_pArg;
  char m_strName[256];
  int32_t m_ReturnValue;
  int32_t m_bDone;
  int32_t m_bJustNow;

  static const pthread_t kNoThread;

 private:
  // A request the worker has not yet taken. The worker may start waiting after the signal, or
  // wake without one: it runs a job only for a request it has not taken.
  int32_t m_bPending;
};
