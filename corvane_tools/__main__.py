from corvane_tools.cli import main

raise SystemExit(main())
