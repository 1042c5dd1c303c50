;;; A demonstration patch of the sample server: it only raises the program version, which the
;;; About window and every error-log entry then show.
(patch demo-version "Raises the program version to 201 (a demonstration)." 201 200)
