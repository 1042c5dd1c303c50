;;; Time travel: the choice of academic year, course and lecture made on the preferences window's
;;; "Time Machine" tab. The choice lives in a table (EQUALP keys): :CURRENT holds the course chosen
;;; now, (year :CURRENT) the frozen course last chosen in a year and (year name) the one last
;;; chosen with that year and name; the same table is the cache of YEAR-COURSES.
(in-package "MODEL")

(eval-when (:compile-toplevel :load-toplevel :execute)
  (export '(make-time-travel-table time-travel-sync-courses pi-course pi-set-course time-travel-state
            time-travel-change time-travel-year-change time-travel-course-change time-travel-lecture-change
            time-travel-store current-course-summary make-new-course-file)
          "MODEL"))

(defun make-time-travel-table ()
  "A fresh, empty choice table for one opening of the preferences window."
  (let ((table (make-hash-table :test 'equalp)))
    (pi-set-course table (or (current-course) (make-instance 'course :from-prefs-p t)))
    table))

(defun time-travel-sync-courses ()
  "Brings the local copy of every year and course up to date (two levels, spare files deleted)."
  (%mirror (%courses-subpath) :depth 2 :delete-spare-p t)
  t)

(defun pi-course (table)
  "The course chosen on the tab now."
  (gethash :current table))

(defun pi-set-course (table course)
  "Chooses the course; its frozen form is remembered for its year and for its year and name."
  (let ((frozen (if (course-freezed-p course)
                    course
                    (make-instance 'course :from-course course :freezedp t))))
    (setf (gethash :current table) course
          (gethash (list (course-year course) :current) table) frozen
          (gethash (list (course-year course) (course-name course)) table) frozen)
    course))

(defun %year-courses-cached (table year)
  (year-courses year :syncp nil :cache table))

(defun time-travel-state (table)
  "What the tab shows: (frozenp years year course-names course-index lecture-labels lecture), the
course index into the year's courses (NIL when the chosen one is not among them), the labels of
lectures 1 to the last available one."
  (let* ((course (pi-course table))
         (year (course-year course))
         (years (years-with-course :syncp nil))
         (courses (%year-courses-cached table year))
         (last (last-available-lecture course)))
    (list (course-freezed-p course)
          (if (member year years) years (sort (cons year (copy-list years)) #'>))
          year
          (mapcar #'course-name courses)
          (position course courses :test #'course-equal-p)
          (loop for lecture from 1 to last collect (course-print-lecture course lecture))
          (course-lecture course))))

(defun time-travel-change (table flag)
  "Travel switched on or off: the chosen course, frozen or following the calendar."
  (pi-set-course table (make-instance 'course :from-course (pi-course table) :freezedp flag)))

(defun time-travel-year-change (table year)
  "Another year: the course chosen in that year before, else the course of the same name there (or
the year's first course), frozen as the chosen one was."
  (let ((courses (%year-courses-cached table year))
        (remembered (gethash (list year :current) table))
        (chosen (pi-course table)))
    (pi-set-course table
                   (or remembered
                       (make-instance 'course
                                      :year year :from-prefs-p t :freezedp (course-freezed-p chosen)
                                      :name (if (or (null courses)
                                                    (find (course-name chosen) courses
                                                          :key #'course-name :test #'string-equal))
                                                (course-name chosen)
                                                (course-name (first courses))))))))

(defun time-travel-course-change (table index)
  "The course at the index of the chosen year's courses."
  (let ((course (nth index (%year-courses-cached table (course-year (pi-course table))))))
    (when course (pi-set-course table course))))

(defun time-travel-lecture-change (table lecture)
  "Another lecture of the chosen course."
  (pi-set-course table (make-instance 'course :from-course (pi-course table) :lecture lecture)))

(defun time-travel-store (table)
  "Writes the chosen course to the preferences (Year, Name, Current Lecture, Freezed)."
  (course-store-to-prefs (pi-course table))
  t)

(defun current-course-summary ()
  "What the main window's title shows of the current course: (name lecture lecture-title), or NIL
without a current course."
  (let ((course (current-course)))
    (when course
      (list (course-name course) (course-lecture course) (or (ignore-errors (lecture-title course)) "")))))

(defun make-new-course-file ()
  "MAKE-NEW-COURSE for the main window's rebuild: the namestring of the file to open first, or NIL."
  (multiple-value-bind (course file) (make-new-course)
    (declare (ignore course))
    (and file (namestring file))))
